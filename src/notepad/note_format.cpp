#include "notepad/note_format.h"

#include "notepad/gbk.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace notepad {
namespace {

// Turns CR LF, lone CR and lone LF into one LF, in place; gives the new length.
qsizetype joinLineBreaks(char *data, qsizetype size)
{
    const char *firstCr = static_cast<const char *>(std::memchr(data, '\r', size_t(size)));
    if (!firstCr)
        return size;
    qsizetype to = firstCr - data;
    qsizetype from = to;
    while (from < size) {
        // data[from] is a CR.
        data[to++] = '\n';
        ++from;
        if (from < size && data[from] == '\n')
            ++from;
        const char *nextCr = static_cast<const char *>(std::memchr(data + from, '\r', size_t(size - from)));
        const qsizetype end = nextCr ? nextCr - data : size;
        std::memmove(data + to, data + from, size_t(end - from));
        to += end - from;
        from = end;
    }
    return to;
}

// Every CR LF, lone CR and lone LF as CR LF.
QByteArray withCrLfBreaks(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 8);
    const char *in = bytes.constData();
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = in[i];
        if (c == '\r' || c == '\n') {
            out.append("\r\n", 2);
            if (c == '\r' && i + 1 < size && in[i + 1] == '\n')
                ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

}

qsizetype noteTextLength(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    if (size == 0)
        return 0;
    // Most notes hold neither byte: then the text is all of it.
    const void *firstZero = std::memchr(p, 0x00, size_t(size));
    if (!firstZero && !std::memchr(p, 0x1A, size_t(size)))
        return size;
    // The text never reaches past the first 0x00, whichever character it belongs to.
    const qsizetype end = firstZero ? static_cast<const uchar *>(firstZero) - p + 1 : size;
    qsizetype i = 0;
    while (i < end) {
        const uchar b = p[i];
        if (b < 0x80) {
            if (b == 0x00 || b == 0x1A)
                return i;
            ++i;
        } else {
            if (i + 1 < size && p[i + 1] == 0x00)
                return i;
            i += 2;
        }
    }
    return std::min(i, size);
}

QString textFromNoteBytes(QByteArray bytes)
{
    bytes.truncate(noteTextLength(bytes));
    if (bytes.isEmpty())
        return {};
    // CR and LF never occur inside a GBK or GB18030 character, so line breaks are joined on the bytes.
    bytes.truncate(joinLineBreaks(bytes.data(), bytes.size()));
    // Every 0x1A left is the second byte of a character (the first would have ended the text). No GBK
    // character has it, so the pair becomes one U+FFFD instead of U+FFFD and a U+001A that a later open
    // would end the text at.
    if (!bytes.contains('\x1A'))
        return gbk::decode(bytes);
    QString text;
    qsizetype from = 0;
    for (qsizetype at = bytes.indexOf('\x1A'); at >= 0; at = bytes.indexOf('\x1A', from)) {
        text += gbk::decode(bytes.sliced(from, std::max(at - 1 - from, qsizetype(0))));
        text += QChar::ReplacementCharacter;
        from = at + 1;
    }
    return text + gbk::decode(bytes.sliced(from));
}

QByteArray noteBytesFromText(const QString &text)
{
    QByteArray bytes = gbk::encode(text);
    const qsizetype size = bytes.size();
    if (size == 0)
        return bytes;
    if (std::memchr(bytes.constData(), '\r', size_t(size)))
        return withCrLfBreaks(bytes);
    // The box gives LF alone: widen the bytes in place, moving each run between line feeds back to
    // its place from the end, so that no second copy of a large note is made.
    const qsizetype lineFeeds = std::count(bytes.cbegin(), bytes.cend(), '\n');
    if (lineFeeds == 0)
        return bytes;
    bytes.resize(size + lineFeeds);
    char *data = bytes.data();
    qsizetype from = size; // the bytes before it are still in their old place
    qsizetype to = size + lineFeeds;
    while (to != from) {
        // There is a line feed left, as to != from.
        const qsizetype start = qsizetype(std::string_view(data, size_t(from)).rfind('\n')) + 1;
        to -= from - start;
        std::memmove(data + to, data + start, size_t(from - start));
        data[--to] = '\n';
        data[--to] = '\r';
        from = start - 1;
    }
    return bytes;
}

}
