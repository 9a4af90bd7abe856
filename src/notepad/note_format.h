#pragma once
// The note format: plain GBK text with CR LF line breaks, no header and no terminator; a note's text ends
// at the first 0x00 or 0x1A byte. What a note's bytes say as box text, and the bytes of a box text.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace notepad {

// The scanning rule of a note file: how many bytes from the start belong to the text. A byte 0x00 or
// 0x1A ends it; a byte 0x80..0xFF starts a double-byte character whose second byte is kept whatever it
// is, except 0x00, which ends the text before the first byte. A first byte at the very end is kept.
qsizetype noteTextLength(QByteArrayView bytes);

// The box text of a note file's bytes: the scanning rule, then every CR LF, lone CR and lone LF as one
// "\n", then GBK decoding (invalid bytes, and a lone first byte at the end, become U+FFFD; a first byte
// followed by 0x1A, one character by the scanning rule, becomes one U+FFFD).
QString textFromNoteBytes(QByteArray bytes);

// The note file bytes of the box text: GBK (characters outside GBK keep their GB18030 form), every line
// break ("\n", "\r\n" or a lone "\r") as CR LF, nothing added at the end; empty text gives no bytes.
QByteArray noteBytesFromText(const QString &text);

}
