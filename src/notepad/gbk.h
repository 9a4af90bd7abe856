#pragma once
// Conversion between the program's strings and GBK bytes (code page 936), done as GB18030, the superset of
// GBK, by the C library's iconv (on Windows from tables made from it, gbk_tables.h): GBK text gives
// exactly its GBK bytes, and a character outside GBK keeps its four-byte form instead of being lost. The
// one place where code page 936 and GB18030 differ is the single byte 0x80, which is € in code page 936
// and nothing in GB18030: it is mapped to € and back here, so that a note written elsewhere keeps its
// bytes through opening and saving.
#include <QByteArray>
#include <QString>

namespace gbk {

// Encodes text; never fails (every Unicode character has a GB18030 form). € becomes the byte 0x80.
QByteArray encode(const QString &text);

// Decodes bytes; the byte 0x80 becomes €, a byte sequence that is not valid U+FFFD, a lone lead byte at
// the end too.
QString decode(const QByteArray &bytes);

}
