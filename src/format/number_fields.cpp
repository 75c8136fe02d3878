// Fixed-width number fields. Digits come from std::to_chars, which rounds the
// exact binary value of the single correctly, ties to even.
#include <charconv>
#include <cmath>
#include <cstring>

#include "format/number_fields.h"

namespace {

void rightAlign(const char* text, std::size_t length, char* field, std::size_t width) {
    std::memset(field, ' ', width - length);
    std::memcpy(field + (width - length), text, length);
}

// s rounded to `digits` significant digits: the digits alone and the decimal
// exponent of the first one.
struct Decimal {
    char digits[9];
    int exponent;
};

Decimal roundToSignificant(float s, int digits) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, s, std::chars_format::scientific, digits - 1);
    Decimal d{};
    const char* c = text;
    int n = 0;
    for (; *c != 'e'; ++c)
        if (*c != '.') d.digits[n++] = *c;
    int exponent = 0;
    std::from_chars(c[1] == '+' ? c + 2 : c + 1, result.ptr, exponent);
    d.exponent = exponent;
    return d;
}

}  // namespace

void formatIntegerField(std::int32_t value, char field[integerFieldWidth]) {
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    rightAlign(text, std::size_t(result.ptr - text), field, integerFieldWidth);
}

void formatRealField(float value, char field[realFieldWidth]) {
    char text[realFieldWidth];
    std::size_t n = 0;
    const auto put = [&](char c) { text[n++] = c; };
    const auto finishLeft = [&](const char* word) {  // a blank, the word, blanks
        std::memset(field, ' ', realFieldWidth);
        std::memcpy(field + 1, word, std::strlen(word));
    };

    if (std::isnan(value)) return finishLeft("NaN");
    if (std::isinf(value)) return finishLeft(value > 0 ? "Infinity" : "-Infinity");
    if (value == 0.0f) return rightAlign("0.0000000E+00", 13, field, realFieldWidth);

    const float s = std::fabs(value);
    if (std::signbit(value)) put('-');
    const Decimal s7 = roundToSignificant(s, 7);
    if (s7.exponent >= -1 && s7.exponent <= 6) {
        // Fixed form: 7 significant digits, right-aligned in 11 columns, then
        // four blanks.
        const int before = s7.exponent + 1;
        if (before == 0) put('0');
        for (int d = 0; d < before; ++d) put(s7.digits[d]);
        put('.');
        for (int d = before; d < 7; ++d) put(s7.digits[d]);
        rightAlign(text, n, field, 11);
        std::memset(field + 11, ' ', 4);
        return;
    }
    // Exponent form: 8 significant digits, m.mmmmmmmE+XX.
    const Decimal s8 = roundToSignificant(s, 8);
    put(s8.digits[0]);
    put('.');
    for (int d = 1; d < 8; ++d) put(s8.digits[d]);
    put('E');
    put(s8.exponent < 0 ? '-' : '+');
    const int magnitude = std::abs(s8.exponent);
    put(char('0' + magnitude / 10));
    put(char('0' + magnitude % 10));
    rightAlign(text, n, field, realFieldWidth);
}
