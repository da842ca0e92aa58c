// The Unicode texts answered without Qt (core/unicode_text.cpp) against Qt's own answers, which
// text_fallback() gives in every program but the command-line tool.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "core/unicode_text.h"

namespace vantrel {
namespace {

std::string utf8(char32_t c) {
    return QString::fromUcs4(&c, 1).toStdString();
}

void expect_as_qt(std::string_view text) {
    const TextFallback& qt = text_fallback();
    ASSERT_EQ(trimmed(text), qt.trimmed(text)) << text;
    ASSERT_EQ(simplified(text), qt.simplified(text)) << text;
    ASSERT_EQ(number_chars(text), qt.number_chars(text)) << text;
    ASSERT_EQ(lower_case(text), qt.lower_case(text)) << text;
}

// Every code point, alone and between blanks and digits: Unicode's blanks and decimal digits
// of every script are Qt's.
TEST(UnicodeText, EveryCodePointAsQtSeesIt) {
    for (char32_t c = 0; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 0x3F) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string s = utf8(c);
        for (const std::string& text :
             {s, " " + s + "x" + s + "\t", s + s + "1" + s + s, "-" + s + ".5e" + s}) {
            expect_as_qt(text);
            if (HasFatalFailure()) return;
        }
    }
}

// Texts of random bytes, mostly not UTF-8, and UTF-8 with byte-order marks and cut sequences:
// what is taken for valid UTF-8 here is what Qt decodes without a replacement character.
TEST(UnicodeText, BrokenUtf8AsQtSeesIt) {
    std::mt19937 random(7);
    const std::string pieces[] = {"\xEF\xBB\xBF",
                                  "\xC2\xA0",
                                  "\xE2\x80\x83",
                                  "\xD9\xA3",
                                  "\xF0\x9F\x98\x80",
                                  "\xED\xA0\x80",
                                  "\xC0\xAF",
                                  "\xE0\x80\xAF",
                                  "\xF4\x90\x80\x80",
                                  "\xF8\x88\x80\x80\x80",
                                  "\x80",
                                  "\xC3",
                                  "\xE2\x80",
                                  " ",
                                  "7",
                                  "A",
                                  "."};
    for (int k = 0; k < 20000; ++k) {
        std::string text;
        const int n = static_cast<int>(random() % 6);
        for (int p = 0; p < n; ++p) {
            if (random() % 2) {
                text += pieces[random() % std::size(pieces)];
            } else {
                text.push_back(static_cast<char>(random() % 256));
            }
        }
        expect_as_qt(text);
        if (HasFatalFailure()) return;
    }
}

TEST(UnicodeText, CaselessComparisons) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"STD", "std", true},
        {"XS", "xs ", false},
        {"", "", true},
        {"s\xC5\xBF", "SS", true},
        {"\xC3\x89t", "\xC3\xA9T", true},  // long s, E acute
        {"\xC3\x89", "E", false},
        {"40", "40", true},
        {"\xFF", "\xFF", true},
    };
    const TextFallback& qt = text_fallback();
    for (const Case& c : cases) {
        EXPECT_EQ(same_caseless(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(same_caseless(c.a, c.b), qt.same_caseless(c.a, c.b)) << c.a << " / " << c.b;
    }
}

TEST(UnicodeText, Examples) {
    EXPECT_EQ(trimmed("\xC2\xA0 Water\xE3\x80\x80"), "Water");
    EXPECT_EQ(simplified(" 1 \t 1/4 "), "1 1/4");
    EXPECT_EQ(number_chars(" \xD9\xA3.\xDB\xB5 "), "3.5");  // Arabic-Indic digits
    EXPECT_EQ(number_chars("1\xF0\x9D\x9F\x8E"), "1??");    // beyond the BMP: two units
    EXPECT_EQ(lower_case("E90"), "e90");
}

}  // namespace
}  // namespace vantrel
