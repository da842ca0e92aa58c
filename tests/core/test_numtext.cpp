/*
 * Checks the conversions between doubles and text, both ways, and the readers of record fields
 * built on them. Written text is held to literal strings and to a round trip through read_real;
 * append_fixed is compared with fmt, and the Qt-free matchers with the NUM_RE and NUM_POS
 * patterns. The tests share no state, and the random one starts from a fixed seed, so the same
 * build meets the same values again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "core/error.h"
#include "core/num_patterns.h"
#include "core/numtext.h"
#include "core/record.h"

namespace vantrel {
namespace {

TEST(PlainText, ShortestRoundTripWithPythonStyleForms) {
    // The pairs sit on both sides of each change of form: 1e15 is written out but 1e16 takes an
    // exponent, and 0.0001 stays plain where 1e-05 does not. Whole values keep ".0", and exponents
    // have at least two digits.
    const std::pair<double, const char*> cases[] = {
        {0.045, "0.045"},
        {20.0, "20.0"},
        {101.325, "101.325"},
        {1e-05, "1e-05"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {0.0001, "0.0001"},
        {-2.5, "-2.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.5e-7, "1.5e-07"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456789.125, "123456789.125"},
        {2.5e300, "2.5e+300"},
    };
    // Comparing text and not numbers is what tells -0.0 from 0.0, since the two are equal as
    // doubles.
    for (const auto& [value, text] : cases)
        EXPECT_EQ(plain_text(value), text) << text;
}

TEST(PlainText, ReadsBackExactly) {
    // The last two values are the smallest subnormal and the largest finite double, the ends of
    // the range.
    for (double v : {0.1, 1.0 / 3.0, 998.2071504679284, 5e-324, 1.7976931348623157e308}) {
        EXPECT_EQ(read_real(plain_text(v)), v);
    }
}

TEST(DecimalText, NoExponentAndExactlyReadBack) {
    const std::pair<double, const char*> cases[] = {
        {5e-05, "0.00005"},        {1e-05, "0.00001"},
        {-1.5e-07, "-0.00000015"}, {1e16, "10000000000000000.0"},
        {0.045, "0.045"},          {20.0, "20.0"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(decimal_text(value), text);
        EXPECT_EQ(read_real(decimal_text(value)), value);
        // NUM_RE accepts no exponent, so the "1e-05" that plain_text gives would fail here while
        // "0.00001" passes.
        EXPECT_TRUE(matches_whole(NUM_RE, decimal_text(value))) << text;
    }
    // Written out, these run to hundreds of digits, so only the value read back is compared.
    for (double v : {5e-324, 1.7976931348623157e308, 1.2345678901234567e-200})
        EXPECT_EQ(read_real(decimal_text(v)), v);
}

// As fmt's "{:.Nf}": exact ties to even, values just beside a tie, negative zeros, whole values
// near 2^52 where the exact road ends, and what it leaves to fmt.
TEST(AppendFixed, WritesWhatTheGeneralFormatterWrites) {
    // 0.125 and 0.375 are exact in binary, true ties that go to the even digit: 0.12 and 0.38.
    // 2.675 is stored slightly below its decimal form, so it gives 2.67. 4503599627370495.5 is
    // 2^52 - 0.5, the last double that still has a half. A nullptr means that no literal is given
    // and fmt alone decides.
    const std::tuple<double, int, const char*> cases[] = {
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {2.675, 2, "2.67"},
        {1.0005, 3, "1.000"},
        {0.0625, 3, "0.062"},
        {-0.0001, 3, "-0.000"},
        {-0.0, 1, "-0.0"},
        {0.0, 3, "0.000"},
        {5e-324, 3, "0.000"},
        {-5e-324, 2, "-0.00"},
        {998.2071504679284, 1, "998.2"},
        {0.0009999999999999998, 3, "0.001"},
        {4503599627370495.5, 1, "4503599627370495.5"},
        {4503599627370496.0, 3, "4503599627370496.000"},
        {1e300, 1, nullptr},
        {std::numeric_limits<double>::infinity(), 2, "inf"},
        {std::nan(""), 3, "nan"},
        {12.3456, 5, "12.34560"},
    };
    for (const auto& [value, decimals, expected] : cases) {
        // Starting from "x" shows that append_fixed adds to the string and keeps what was there.
        std::string text = "x";
        append_fixed(text, value, decimals);
        const std::string general = fmt::format("{:.{}f}", value, decimals);
        EXPECT_EQ(text, "x" + general) << value << " " << decimals;
        // The literal is compared with fmt's output, which fixes the yardstick itself;
        // append_fixed was already compared with it above.
        if (expected) {
            EXPECT_EQ(general, expected);
        }
    }
    // Values of every magnitude the tables meet, random bits and near-ties alike.
    std::mt19937_64 random(7);
    // With a mantissa from 1 to 2 this spans about 9e-13 to 2.3e18, well to both sides of 2^52
    // (about 4.5e15).
    std::uniform_int_distribution<int> exponent(-40, 60);
    for (int k = 0; k < 200000; ++k) {
        double value =
            std::ldexp(std::uniform_real_distribution<double>(1, 2)(random), exponent(random));
        // Multiples of 1/2000 end in a half step of the third decimal: 1.2345 lies between 1.234
        // and 1.235, and its stored double decides which one is nearer.
        if (k % 3 == 1) value = std::round(value * 2000) / 2000;  // on a tie or beside one
        if (k % 3 == 2) value = std::nextafter(value, k % 2 ? 0.0 : 1e300);
        // The sign comes last because the steps above toward 0 or 1e300 count on a positive value.
        if (k % 5 == 0) value = -value;
        for (int decimals = 0; decimals <= 3; ++decimals) {
            std::string text;
            append_fixed(text, value, decimals);
            // ASSERT stops at the first mismatch, where EXPECT could report up to 800000 of them.
            ASSERT_EQ(text, fmt::format("{:.{}f}", value, decimals)) << value;
        }
    }
}

TEST(ReadReal, FiniteReaderRefusesOverflowByName) {
    EXPECT_EQ(read_finite("2.5", "z_i is invalid"), 2.5);
    // Only overflow is refused; a value too small for a double becomes zero without an error.
    EXPECT_EQ(read_finite("1e-400", "z_i is invalid"), 0.0);
    // One text overflows by its digits alone and one by its exponent, with either sign.
    for (const std::string& huge : {"1" + std::string(400, '0'), std::string("-1e400")}) {
        try {
            read_finite(huge, "z_i is invalid");
            ADD_FAILURE() << huge;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "z_i is invalid");
        }
    }
}

TEST(ReadReal, AcceptsNumbersAsEngineersTypeThem) {
    // Blanks around the number and single underscores between digits are accepted. Overflow gives
    // infinity here, where read_finite throws.
    const std::pair<const char*, double> cases[] = {
        {"12", 12.0},
        {" 1.5 ", 1.5},
        {"-.5", -0.5},
        {"12.", 12.0},
        {"+7", 7.0},
        {"1e5", 1e5},
        {"2.5E-3", 2.5e-3},
        {"1_000.5", 1000.5},
        {"١٢", 12.0},  // Arabic-Indic digits read by their values
        {"1e400", std::numeric_limits<double>::infinity()},
        {"1e-400", 0.0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(read_real(text), value) << text;
}

TEST(ReadReal, RefusesPartialAndForeignTexts) {
    // Underscores must stand singly between digits, so "_1" and "1__0" fail. The words "nan" and
    // "inf" are refused even though "1e400" reads as infinity.
    for (const char* text : {"", " ", "-", ".", "-.", "+", "1.2.3", "1e", "e5", "1,5", "12 m", "_1",
                             "1__0", "nan", "inf", "0x10", "1e5.0"}) {
        try {
            read_real(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const Error& e) {
            // The message quotes the text untrimmed: a single blank appears as ' '.
            EXPECT_EQ(std::string(e.what()),
                      std::string("could not convert string to float: '") + text + "'");
        }
    }
}

TEST(ReadInt, WholeNumbersOnly) {
    EXPECT_EQ(read_int(" 12 "), 12);
    EXPECT_EQ(read_int("-3"), -3);
    EXPECT_EQ(read_int("007"), 7);
    // "1.0" is refused although its value is whole, and the last text is too large for 64 bits.
    for (const char* text : {"", "1.0", "a", "1e3", "99999999999999999999"})
        EXPECT_THROW(read_int(text), Error) << text;
}

TEST(EntryPatterns, SignedAndUnsignedRules) {
    struct Case {
        const char* text;
        bool signed_ok;
        bool unsigned_ok;
    };
    // A match does not mean a finished number: NUM_RE takes "", "-" and ".", all of which
    // read_real refuses. NUM_RE allows a minus but no plus, NUM_POS the reverse. "12\n" guards
    // against an end anchor that also matches before a final newline.
    const Case cases[] = {
        {"", true, false},      {"-", true, false},   {".", true, true},
        {"-.", true, false},    {"+", false, false},  {"+.", false, false},
        {"+1", false, true},    {"+.5", false, true}, {"1", true, true},
        {"12.", true, true},    {"1.25", true, true}, {".5", true, true},
        {"-1.5", true, false},  {"-.5", true, false}, {"1.2.3", false, false},
        {"--1", false, false},  {"1-", false, false}, {"1e5", false, false},
        {"1,5", false, false},  {" 1", false, false}, {"1 ", false, false},
        {"12\n", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches_whole(NUM_RE, c.text), c.signed_ok) << "'" << c.text << "'";
        EXPECT_EQ(matches_whole(NUM_POS, c.text), c.unsigned_ok) << "'" << c.text << "'";
        EXPECT_EQ(matches_num_re(c.text), c.signed_ok) << "'" << c.text << "'";
        EXPECT_EQ(matches_num_pos(c.text), c.unsigned_ok) << "'" << c.text << "'";
    }
}

// The matchers without Qt against the patterns on every text of up to five characters from the
// symbols that matter (a digit of another script and a NUL among them).
TEST(EntryPatterns, MatchersAgreeWithThePatternsOnEveryShortText) {
    // The NUL needs the count constructor, because a "\0" literal would convert to an empty
    // string.
    const std::string symbols[] = {
        "-", "+", ".", "0", "9", "e", " ", "\xd9\xa3", std::string(1, '\0')};
    // Texts grow level by level, each text of the last level extended by each of the 9 symbols: 1
    // + 9 + 81 + 729 + 6561 + 59049 = 66430 in all.
    std::vector<std::string> texts{""};
    for (size_t start = 0, length = 0; length < 5; ++length) {
        // The end is taken before the loop appends; testing against the growing size would never
        // finish.
        const size_t end = texts.size();
        for (size_t k = start; k < end; ++k)
            for (const std::string& s : symbols)
                texts.push_back(texts[k] + s);
        start = end;
    }
    for (const std::string& text : texts) {
        ASSERT_EQ(matches_num_re(text), matches_whole(NUM_RE, text)) << "'" << text << "'";
        ASSERT_EQ(matches_num_pos(text), matches_whole(NUM_POS, text)) << "'" << text << "'";
    }
}

TEST(RecordReaders, NumbersCountsAndMissingFields) {
    const Record rec = {{"a", 2}, {"b", "3.5"}, {"c", "x"}, {"count", 2.9}, {"d", nullptr}};
    EXPECT_EQ(real_field(rec, "a"), 2.0);
    // Text holding a number is read as one; other text, null and an absent field throw.
    EXPECT_EQ(real_field(rec, "b"), 3.5);
    EXPECT_THROW(real_field(rec, "c"), Error);
    EXPECT_THROW(real_field(rec, "d"), Error);
    EXPECT_THROW(real_field(rec, "zz"), Error);
    EXPECT_EQ(count_field(rec), 2);  // truncated toward zero
    // Toward zero, not down: rounding down would give -2.
    EXPECT_EQ(count_field(Record{{"count", -1.5}}), -1);
    EXPECT_EQ(count_field(Record::object()), 1);  // absent counts as one
    EXPECT_THROW(count_field(Record{{"count", "two"}}), Error);
    // 1e300 fits no integer type, and converting it directly would be undefined behaviour, so it
    // has to be refused.
    EXPECT_THROW(count_field(Record{{"count", 1e300}}), Error);
}

}  // namespace
}  // namespace vantrel
