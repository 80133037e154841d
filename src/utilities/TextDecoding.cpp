/*
 * Decodes bytes of unknown encoding by trying decoders from the strictest to the most lenient.
 * decode() moves on when a decoder returns nullopt, which discards that attempt's partial text,
 * and it ends with Mac Roman, which cannot fail. The decoders share no state beyond the constant
 * tables.
 */
#include "utilities/TextDecoding.h"

#include <array>
#include <cstdint>

namespace vl::TextDecoding {

namespace {

// Bytes 0x80..0x9F of Windows-1252; 0 marks the five values the code page leaves undefined. Bytes below
// 0x80 are ASCII and 0xA0..0xFF equal their Latin-1 code points.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000, // 88-8F
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178, // 98-9F
};

// Bytes 0x80..0xFF of Mac Roman (the form with the euro sign at 0xDB and the Apple logo, a private-use
// character, at 0xF0). Bytes below 0x80 are ASCII.
constexpr std::array<char16_t, 128> macRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, // 80-87
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, // 88-8F
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, // 90-97
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, // 98-9F
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, // A0-A7
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, // A8-AF
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, // B0-B7
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, // B8-BF
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, // C0-C7
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, // C8-CF
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, // D0-D7
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, // D8-DF
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, // E0-E7
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, // E8-EF
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, // F0-F7
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7, // F8-FF
};

// Code points from U+10000 up need two UTF-16 units. U+1F600 leaves 0xF600 after the subtraction:
// its upper bits (0x3D) give 0xD83D and its low ten bits (0x200) give 0xDE00.
void appendCodePoint(QString& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += QChar(char16_t(cp));
    } else {
        cp -= 0x10000;
        out += QChar(char16_t(0xD800 + (cp >> 10)));
        out += QChar(char16_t(0xDC00 + (cp & 0x3FF)));
    }
}

} // namespace

std::optional<QString> decodeUTF8(QByteArrayView bytes)
{
    QString out;
    // Enough for any input: one to three bytes become one UTF-16 unit, and four bytes become two.
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const std::uint8_t b0 = p[i];
        if (b0 < 0x80) {
            out += QChar(char16_t(b0));
            ++i;
            continue;
        }
        // The lead byte sets the sequence length, the first payload bits and the smallest code
        // point that length may encode. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        int length = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            cp = b0 & 0x1F;
            minimum = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            cp = b0 & 0x0F;
            minimum = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            cp = b0 & 0x07;
            minimum = 0x10000;
        } else {
            return std::nullopt; // continuation byte without a lead, 0xC0/0xC1 overlongs, 0xF5..0xFF
        }
        // Checked before the loop below so that it never reads past the end: E2 82 at the end of
        // the input has two bytes left where three are needed.
        if (n - i < length)
            return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const std::uint8_t b = p[i + k];
            if ((b & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Some bad sequences have well-formed bytes and show only in the result: E0 80 AF gives
        // 0x2F, below the 0x800 minimum, ED A0 80 gives the surrogate 0xD800, and F4 90 80 80
        // gives 0x110000.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        appendCodePoint(out, cp);
        i += length;
    }
    return out;
}

std::optional<QString> decodeWindows1252(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // char may be signed, so without the cast a high byte could be negative, pass the ASCII
        // test and miss the table.
        const auto b = static_cast<std::uint8_t>(ch);
        if (b < 0x80 || b >= 0xA0) {
            out += QChar(char16_t(b));
            continue;
        }
        const char16_t u = windows1252High[b - 0x80];
        // One undefined byte rejects the whole text. Otherwise 0x93 reads entry 19, the left
        // double quote U+201C.
        if (u == 0)
            return std::nullopt;
        out += QChar(u);
    }
    return out;
}

QString decodeMacRoman(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        // Byte 0x8E reads entry 14, U+00E9, where Windows-1252 has U+017D.
        out += QChar(b < 0x80 ? char16_t(b) : macRomanHigh[b - 0x80]);
    }
    return out;
}

DecodedText decode(QByteArrayView bytes)
{
    // Plain ASCII and empty input succeed here and are reported as utf8. Windows-1252 must come
    // before Mac Roman, which accepts everything and would leave it unreached.
    if (auto text = decodeUTF8(bytes))
        return {std::move(*text), Encoding::utf8};
    if (auto text = decodeWindows1252(bytes))
        return {std::move(*text), Encoding::windows1252};
    return {decodeMacRoman(bytes), Encoding::macRoman};
}

} // namespace vl::TextDecoding
