/*
 * Checks the fixed-width fields of formatRealField and formatIntegerField character by character.
 * Reals are compared with a table of literal fields, then with a second formatter built on
 * snprintf, over random, boundary and subnormal bit patterns. Whole fields are compared, blanks
 * included, so a shift by one column fails like a wrong digit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "relaxbench/console/report_line.h"

namespace {

std::string realField(float value) {
    char field[realFieldWidth];
    formatRealField(value, field);
    return std::string(field, realFieldWidth);
}

// Takes the single as its bit pattern, which reaches exact NaN payloads; the argument's type picks
// the overload.
std::string realField(std::uint32_t bits) { return realField(std::bit_cast<float>(bits)); }

std::string integerField(std::int32_t value) {
    char field[integerFieldWidth];
    formatIntegerField(value, field);
    return std::string(field, integerFieldWidth);
}

TEST(FormatRealField, DocumentedFields) {
    const struct {
        std::uint32_t bits;
        const char* field;
    } cases[] = {
        {0x3DFCD6EB, "  0.1234568    "}, {0x40490FDB, "   3.141593    "}, {0x414587E6, "   12.34568    "},
        {0x42F6E9DF, "   123.4568    "}, {0x449A522B, "   1234.568    "}, {0x4640E6AE, "   12345.67    "},
        {0x47F12064, "   123456.8    "}, {0x4996B438, "   1234567.    "}, {0xC14587E6, "  -12.34568    "},
        {0xBF000000, " -0.5000000    "}, {0xCB18967F, "  -9999999.    "}, {0x3DCCCCCD, "  0.1000000    "},
        {0x3DCCCCCC, "  9.9999994E-02"}, {0x4B18967F, "   9999999.    "}, {0x4B189680, "  1.0000000E+07"},
        {0x3D4CCCCD, "  5.0000001E-02"}, {0x3AA1D139, "  1.2345678E-03"}, {0xBAA1D139, " -1.2345678E-03"},
        {0x8DA24260, " -1.0000000E-30"}, {0x7F7FFFFF, "  3.4028235E+38"}, {0x00000001, "  1.4012985E-45"},
        {0x00000000, "  0.0000000E+00"}, {0x80000000, "  0.0000000E+00"}, {0x7FC00000, " NaN           "},
        {0xFFC00000, " NaN           "}, {0x7F800001, " NaN           "}, {0x7F800000, " Infinity      "},
        {0xFF800000, " -Infinity     "}, {0x3ADD5188, "  1.6885260E-03"}, {0x3B5FF080, "  3.4170449E-03"},
        {0x4B3C614E, "  1.2345678E+07"}, {0x41234C93, "   10.20619    "},
    };
    for (const auto& c : cases) EXPECT_EQ(realField(c.bits), c.field) << std::hex << c.bits;
}

TEST(FormatRealField, TiesRoundToEven) {
    // Both inputs are exact singles halfway between two integers. Rounding half up would turn the
    // first into 1234567, so it tells the two rules apart; the second gives 1234568 either way.
    EXPECT_EQ(realField(1234566.5f), "   1234566.    ");
    EXPECT_EQ(realField(1234567.5f), "   1234568.    ");
}

// The same layout derived independently from the C library's conversions.
std::string oracleField(float value) {
    if (std::isnan(value)) return " NaN           ";
    if (std::isinf(value)) return value > 0 ? " Infinity      " : " -Infinity     ";
    // Catches both zeros, so negative zero loses its sign. Without it, the exponent 0 read below
    // would select the fixed form.
    if (value == 0.0f) return "  0.0000000E+00";
    char text[64];
    std::snprintf(text, sizeof text, "%.6e", std::fabs(double(value)));
    // Read after rounding to seven digits, the exponent decides the form. For 12.345678 the text
    // is 1.234568e+01, so five decimals are printed and 12.34568 is right-aligned in 11 columns,
    // with four blanks after it.
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    char field[64];
    if (exponent >= -1 && exponent <= 6) {
        std::snprintf(text, sizeof text, "%#.*f", 6 - exponent, double(value));
        std::snprintf(field, sizeof field, "%11s    ", text);
    } else {
        std::snprintf(text, sizeof text, "%.7E", double(value));
        std::snprintf(field, sizeof field, "%15s", text);
    }
    return field;
}

TEST(FormatRealField, AgreesWithIndependentConversion) {
    std::mt19937 random(20261222);
    for (int n = 0; n < 300'000; ++n) {
        const std::uint32_t bits = random();
        ASSERT_EQ(realField(bits), oracleField(std::bit_cast<float>(bits))) << std::hex << bits;
    }
    // Every power-of-ten boundary, where the form or the exponent changes.
    for (int e = -46; e <= 39; ++e) {
        const float nearest = float(std::pow(10.0L, e));
        std::uint32_t bits = std::bit_cast<std::uint32_t>(nearest);
        // Adjacent bit patterns are adjacent singles: for e = 7 this runs from 9999997 to
        // 10000003, across the change from fixed to exponent form.
        for (std::uint32_t b = bits - 3; b <= bits + 3; ++b) {
            ASSERT_EQ(realField(b), oracleField(std::bit_cast<float>(b))) << std::hex << b;
            ASSERT_EQ(realField(b | 0x80000000u), oracleField(std::bit_cast<float>(b | 0x80000000u)));
        }
    }
    // The smallest singles, where digits come from very few bits.
    for (std::uint32_t b = 1; b < 5000; ++b) ASSERT_EQ(realField(b), oracleField(std::bit_cast<float>(b)));
}

TEST(FormatIntegerField, RightAlignedInTwelve) {
    EXPECT_EQ(integerField(129), "         129");
    EXPECT_EQ(integerField(0), "           0");
    // Written as a difference because 2147483648 does not fit an int. Even this longest value
    // leaves one leading blank.
    EXPECT_EQ(integerField(-2147483647 - 1), " -2147483648");
    EXPECT_EQ(integerField(2147483647), "  2147483647");
}

}  // namespace
