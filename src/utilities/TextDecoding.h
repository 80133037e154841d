#pragma once
// Turns the bytes of a text file from outside (an imported CSV) into text. Spreadsheets save CSV in
// UTF-8, in Windows-1252 (Excel on Windows) or in Mac Roman (older Mac programs), and say nothing about
// which. The file is read as strict UTF-8 first, then as Windows-1252, then as Mac Roman. The two
// single-byte tables are written out in TextDecoding.cpp rather than taken from the platform's codecs,
// so a file decodes the same way on every machine.
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace vl::TextDecoding {

enum class Encoding { utf8, windows1252, macRoman };

struct DecodedText {
    QString text;
    Encoding encoding = Encoding::utf8;
};

// Strict UTF-8: absent for any malformed sequence (stray continuation byte, truncated sequence, overlong
// form, UTF-16 surrogate, code point above U+10FFFF). A leading byte-order mark is kept as U+FEFF; the CSV
// reader drops it.
std::optional<QString> decodeUTF8(QByteArrayView bytes);

// Windows-1252: absent when the bytes hold one of its five undefined values 0x81, 0x8D, 0x8F, 0x90, 0x9D.
std::optional<QString> decodeWindows1252(QByteArrayView bytes);

// Mac Roman defines all 256 byte values, so this always gives text.
QString decodeMacRoman(QByteArrayView bytes);

// UTF-8, else Windows-1252, else Mac Roman; always gives text, with the encoding that read it.
DecodedText decode(QByteArrayView bytes);

} // namespace vl::TextDecoding
