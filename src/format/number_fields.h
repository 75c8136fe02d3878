// Fixed-width number fields, the same in every report: pure functions,
// each writing exactly its field's width and no terminator.
#pragma once

#include <cstdint>

inline constexpr std::int32_t integerFieldWidth = 12;
inline constexpr std::int32_t realFieldWidth = 15;

// Right-aligned decimal digits.
void formatIntegerField(std::int32_t value, char field[integerFieldWidth]);

// Seven significant digits in fixed form from 0.1 to below 10^7, otherwise
// eight in exponent form; NaN and the infinities as words.
void formatRealField(float value, char field[realFieldWidth]);
