/*
 * Turns names stored in a DXF file into UTF-8. The constructor settles from the header's version
 * and code page whether bytes are UTF-8 already or need a Qt decoder, and the call operator then
 * converts the bytes first and expands the `\U+XXXX` escapes second. Plain ASCII without an escape
 * is returned unchanged before either step.
 */
#include "dxf/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

namespace vantrel::dxf {

namespace {

std::string encoding_for(std::string_view codepage) {
    std::string cp;
    for (char c : codepage)
        cp += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::pair<std::string_view, std::string_view> named[] = {
        {"ANSI_874", "windows-874"}, {"ANSI_932", "Shift_JIS"}, {"ANSI_936", "GBK"},
        {"ANSI_949", "windows-949"}, {"ANSI_950", "Big5"},      {"ANSI_1361", "x-Johab"},
        {"MAC-ROMAN", "macintosh"},  {"BIG5", "Big5"},          {"GB2312", "GB2312"},
        {"KSC5601", "windows-949"},  {"JOHAB", "x-Johab"},
    };
    // The table goes before the prefix rules: ANSI_932 would otherwise become "windows-932"
    // instead of Shift_JIS. What the table lacks is built from its number, so DOS850 gives
    // "IBM850".
    for (const auto& [name, encoding] : named)
        if (cp == name) return std::string(encoding);
    if (cp.rfind("ANSI_", 0) == 0) return "windows-" + cp.substr(5);
    if (cp.rfind("DOS", 0) == 0) return "IBM" + cp.substr(3);
    if (cp.rfind("ISO8859-", 0) == 0) return "ISO-8859-" + cp.substr(8);
    return "windows-1252";  // ASCII, absent or unknown
}

void append_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// Versions compare as text, which works because they share the AC prefix and digit count. The
// prefix test keeps out a string like "R14", which sorts after "AC1021".
TextDecoder::TextDecoder(std::string_view version, std::string_view codepage)
    : utf8_(version >= "AC1021" && version.rfind("AC", 0) == 0),
      encoding_(encoding_for(codepage)) {}

std::string TextDecoder::operator()(std::string_view text) const {
    const bool high = std::any_of(text.begin(), text.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (!high && text.find("\\U+") == std::string_view::npos) return std::string(text);
    std::string bytes(text);
    if (high && !utf8_) {
        QStringDecoder decode(encoding_.c_str());
        // An encoding Qt does not know leaves the bytes as they were.
        if (decode.isValid()) {
            const QString s = decode(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
            bytes = s.toStdString();
        }
    }
    std::string out;
    for (size_t k = 0; k < bytes.size(); ++k) {
        unsigned c = 0;
        // An escape takes exactly seven bytes: `\U+00B0` gives 0xB0, written as C2 B0. With fewer
        // than four hex digits, a zero or a surrogate half, it stays as literal text.
        if (bytes.compare(k, 3, "\\U+") == 0 && k + 7 <= bytes.size()) {
            const char* first = bytes.data() + k + 3;
            const auto res = std::from_chars(first, first + 4, c, 16);
            const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
            if (res.ec == std::errc() && res.ptr == first + 4 && c != 0 && !surrogate) {
                append_utf8(static_cast<char32_t>(c), out);
                // The loop's own increment skips the seventh byte.
                k += 6;
                continue;
            }
        }
        out += bytes[k];
    }
    return out;
}

}  // namespace vantrel::dxf
