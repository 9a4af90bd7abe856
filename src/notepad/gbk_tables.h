#pragma once
// The conversion of gbk.h done from tables instead of the C library, for systems whose C library has no
// GB18030 (Windows: its code page 54936 differs from the Linux build's iconv in over a hundred
// characters, and Wine has none). The tables (gb18030_tables.inc) are made from iconv by
// gb18030_table_generator_unix.cpp, so both builds read and write the same bytes; the rules for 0x80 (€),
// invalid sequences (U+FFFD per byte) and lone surrogates ("?") are those of gbk.h.
#include <QByteArray>
#include <QString>

namespace gbk::tables {

QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);

}
