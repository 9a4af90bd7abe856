#include "notepad/gbk.h"

#include "notepad/gbk_tables.h"

// Windows has no iconv, and its own GB18030 code page differs from the one the Linux build uses: the
// tables made from that one convert here, byte for byte alike.
namespace gbk {

QByteArray encode(const QString &text)
{
    return tables::encode(text);
}

QString decode(const QByteArray &bytes)
{
    return tables::decode(bytes);
}

}
