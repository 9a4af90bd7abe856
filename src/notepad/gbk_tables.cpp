/*
 * Converts between QString and GB18030 bytes using the generated tables: twoByteTable gives the
 * character of each two-byte sequence by its position, and fourByteRanges maps runs of consecutive
 * four-byte sequence numbers to runs of consecutive code points. Decoding reads these tables
 * directly. Encoding uses an Encoder, built once on first use, that inverts them into a 64K array
 * for BMP characters and a sorted list for characters above U+FFFF. Both directions apply the
 * 0x80/€ rule, and both write U+FFFD or '?' for whatever has no form.
 */
#include "notepad/gbk_tables.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

namespace gbk::tables {
namespace {

#include "notepad/gb18030_tables.inc"

constexpr char16_t euroSign = u'€';
constexpr uchar euroByte = 0x80;

// The two trail ranges hold 63 and 127 values, 190 in all. This is why every two-byte lead owns
// 190 slots of twoByteTable.
bool isTwoByteTrail(uchar b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }
bool isDigit(uchar b) { return b >= 0x30 && b <= 0x39; }
bool isLead(uchar b) { return b >= 0x81 && b <= 0xFE; }

// The character of the four-byte sequence with this linear number, or 0.
char32_t fourByteCharacter(uint32_t index)
{
    // upper_bound finds the first range starting after index, so the one before it is the last
    // range starting at or before index. This relies on fourByteRanges being sorted by index.
    const auto after = std::upper_bound(std::begin(fourByteRanges), std::end(fourByteRanges), index,
                                        [](uint32_t i, const FourByteRange &r) { return i < r.index; });
    if (after == std::begin(fourByteRanges))
        return 0;
    const FourByteRange &range = *std::prev(after);
    // An index in a gap between ranges gives 0. For example, index 5 in a range starting at index
    // 3 with length 2 is past its end.
    return index - range.index < range.length ? range.codePoint + (index - range.index) : 0;
}

// The bytes of each character as one number (two or four bytes, the first in the highest used byte), or 0
// when the tables have none. Two-byte sequences come before four-byte ones, lower sequences before
// higher: the choice iconv makes.
class Encoder {
public:
    Encoder()
    {
        for (uint32_t i = 0; i < std::size(twoByteTable); ++i) {
            const char32_t c = twoByteTable[i];
            // Inverts the table layout, skipping trail 0x7F. For i = 63 this gives lead 0x81 and
            // trail 0x40 + 63 + 1 = 0x80; for i = 190 it gives 0x82 0x40.
            const uint32_t bytes = (0x81 + i / 190) << 8 | (0x40 + i % 190 + (i % 190 >= 63 ? 1 : 0));
            // The m_bmp check keeps the first, lowest sequence of a character that appears twice.
            // Entries of 0 have no character.
            if (c > 0xFFFF)
                m_astral.push_back({c, bytes});
            else if (c != 0 && m_bmp[c] == 0)
                m_bmp[c] = bytes;
        }
        // Sorting by code point and then by bytes makes lower_bound in bytesOf land on the lowest
        // sequence of a duplicated character.
        std::sort(m_astral.begin(), m_astral.end(), [](const Astral &a, const Astral &b) {
            return a.codePoint < b.codePoint || (a.codePoint == b.codePoint && a.bytes < b.bytes);
        });
        // Four-byte forms fill only BMP characters that have no two-byte form. Among the ranges,
        // the earlier one wins.
        for (const FourByteRange &r : fourByteRanges)
            for (uint32_t k = 0; k < r.length && r.codePoint + k <= 0xFFFF; ++k)
                if (m_bmp[r.codePoint + k] == 0)
                    m_bmp[r.codePoint + k] = fourBytes(r.index + k);
    }

    uint32_t bytesOf(char32_t c) const
    {
        if (c <= 0xFFFF)
            return m_bmp[c];
        // Characters above U+FFFF try two-byte forms first, then the ranges. A result of 0 means
        // no form.
        const auto astral = std::lower_bound(m_astral.begin(), m_astral.end(), c,
                                             [](const Astral &a, char32_t v) { return a.codePoint < v; });
        if (astral != m_astral.end() && astral->codePoint == c)
            return astral->bytes;
        for (const FourByteRange &r : fourByteRanges)
            if (c >= r.codePoint && c - r.codePoint < r.length)
                return fourBytes(r.index + (c - r.codePoint));
        return 0;
    }

private:
    struct Astral {
        char32_t codePoint;
        uint32_t bytes;
    };

    static uint32_t fourBytes(uint32_t index)
    {
        // This is the inverse of the linear number in decode. Index 0 gives 81 30 81 30, index 10
        // gives 81 30 82 30, and index 1260 gives 81 31 81 30.
        return (0x81 + index / 12600) << 24 | (0x30 + index / 1260 % 10) << 16 | (0x81 + index / 10 % 126) << 8
            | (0x30 + index % 10);
    }

    std::array<uint32_t, 0x10000> m_bmp {};
    std::vector<Astral> m_astral;
};

const Encoder &encoder()
{
    // Built once, on the first encode, by filling a table of 65536 entries.
    static const Encoder instance;
    return instance;
}

void append(QString &out, char32_t c)
{
    if (c > 0xFFFF) {
        out.append(QChar::highSurrogate(c));
        out.append(QChar::lowSurrogate(c));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

}

QByteArray encode(const QString &text)
{
    const Encoder &table = encoder();
    QByteArray out;
    out.reserve(text.size() * 2);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text.at(i).unicode();
        // € is checked before the table lookup, so it becomes the single byte 0x80 and not its
        // two-byte GB18030 form.
        if (unit == euroSign) {
            out.append(char(euroByte));
            continue;
        }
        char32_t c = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode()))
            c = QChar::surrogateToUcs4(unit, text.at(++i).unicode());
        else if (QChar::isSurrogate(unit)) {
            out.append('?'); // a lone surrogate has no encoding
            continue;
        }
        if (c < 0x80) {
            out.append(char(c));
            continue;
        }
        const uint32_t bytes = table.bytesOf(c);
        if (bytes == 0) {
            // No form (a few private-use characters): "?" for each of its UTF-16 units, as for a lone one.
            out.append(c > 0xFFFF ? "??" : "?");
            continue;
        }
        // Four-byte forms exceed 0xFFFF because their lead is at least 0x81 in the top byte. The
        // highest byte is written first.
        for (int shift = bytes > 0xFFFF ? 24 : 8; shift >= 0; shift -= 8)
            out.append(char(bytes >> shift));
    }
    return out;
}

QString decode(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const uchar lead = b[i];
        if (lead < 0x80) {
            out.append(QChar(lead));
            ++i;
            continue;
        }
        char32_t c = 0;
        qsizetype length = 0;
        // A lead byte with nothing after it leaves c at 0, so it becomes U+FFFD.
        if (isLead(lead) && i + 1 < size) {
            if (isTwoByteTrail(b[i + 1])) {
                // The index is the inverse of the Encoder's layout. Trail 0x80 gives 0x80 - 0x40 -
                // 1 = 63. A table entry of 0 falls through to U+FFFD.
                c = twoByteTable[(lead - 0x81) * 190 + b[i + 1] - 0x40 - (b[i + 1] > 0x7F ? 1 : 0)];
                length = 2;
            } else if (isDigit(b[i + 1]) && i + 3 < size && isLead(b[i + 2]) && isDigit(b[i + 3])) {
                // Each lead covers 10 × 126 × 10 = 12600 numbers, and each first digit covers 1260
                // of them.
                c = fourByteCharacter(uint32_t(lead - 0x81) * 12600 + uint32_t(b[i + 1] - 0x30) * 1260
                                      + uint32_t(b[i + 2] - 0x81) * 10 + uint32_t(b[i + 3] - 0x30));
                length = 4;
            }
        }
        if (c != 0) {
            append(out, c);
            i += length;
        } else {
            // Not a character here: this one byte becomes U+FFFD, or € for 0x80 as in code page 936.
            out.append(lead == euroByte ? QChar(euroSign) : QChar::ReplacementCharacter);
            ++i;
        }
    }
    return out;
}

}
