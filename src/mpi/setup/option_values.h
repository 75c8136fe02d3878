// The kinds of value the options take, read strictly: decimal digits
// only, no sign, nothing left over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Within 1 .. 2^31 - 1.
bool parseCount(std::string_view text, std::int32_t& value);

// Within 0 .. 2^31 - 1.
bool parseCountOrZero(std::string_view text, std::int32_t& value);

// Seconds, 0 or more, below a year: "2", "0.5", "1e-3".
bool parseSeconds(std::string_view text, double& value);

// "IxJxK", each a count.
bool parseExtents(std::string_view text, std::int32_t& imax, std::int32_t& jmax, std::int32_t& kmax);

// "512M", "8G", "1048576" into bytes (K, M, G, T: binary multiples), or
// "75%" into a percentage above 0 and at most 100; the other stays as it was.
bool parseMemory(std::string_view text, std::int64_t& bytes, double& percent);

// The value as a message shows it: in single quotes, control characters escaped.
std::string quoted(std::string_view text);
