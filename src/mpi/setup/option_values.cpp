/*
 * Reads option values with std::from_chars, which ignores the locale and reports where it stopped.
 * A value passes when its first character is allowed, the number is in range and nothing is left
 * over. An output may already be overwritten when a parser returns false, so callers use it only
 * after true.
 */
#include "mpi/setup/option_values.h"

#include <charconv>

#include "mpi/setup/escaped_text.h"

bool parseCount(std::string_view text, std::int32_t& value) {
    // The check on the first character keeps out the minus sign that from_chars accepts.
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size() && value >= 1;
}

bool parseCountOrZero(std::string_view text, std::int32_t& value) {
    // Only the single character 0 is zero; "00" goes to parseCount and fails.
    return text == "0" ? (value = 0, true) : parseCount(text, value);
}

bool parseSeconds(std::string_view text, double& value) {
    // Asking for a digit or a point first also shuts out "inf" and "nan", which from_chars would
    // read.
    if (text.empty() || ((text.front() < '0' || text.front() > '9') && text.front() != '.')) return false;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size() && value >= 0.0 && value < 3.2e7;
}

bool parseExtents(std::string_view text, std::int32_t& imax, std::int32_t& jmax, std::int32_t& kmax) {
    std::int32_t* const extents[] = {&imax, &jmax, &kmax};
    for (int e = 0; e < 3; ++e) {
        // The last extent takes all that remains, so "4x5x6x7" fails on "6x7".
        const std::size_t cut = e < 2 ? text.find('x') : text.size();
        if (cut == std::string_view::npos || !parseCount(text.substr(0, cut), *extents[e])) return false;
        text.remove_prefix(e < 2 ? cut + 1 : cut);
    }
    return true;
}

bool parseMemory(std::string_view text, std::int64_t& bytes, double& percent) {
    if (text.ends_with('%')) {
        const std::string_view number = text.substr(0, text.size() - 1);
        if (number.empty() || number.front() < '0' || number.front() > '9') return false;
        const auto [end, status] = std::from_chars(number.data(), number.data() + number.size(), percent);
        return status == std::errc() && end == number.data() + number.size() && percent > 0.0 && percent <= 100.0;
    }
    int shift = 0;
    if (!text.empty()) {
        const std::string_view units = "KMGT";
        if (const std::size_t unit = units.find(text.back()); unit != std::string_view::npos) {
            // K, M, G and T shift by 10, 20, 30 and 40 bits: "8G" is 8 << 30, or 8589934592.
            shift = 10 * int(unit + 1);
            text.remove_suffix(1);
        }
    }
    std::int64_t count = 0;
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), count);
    // Compared before the shift, which could overflow: with T the largest count is 8388607.
    if (status != std::errc() || end != text.data() + text.size() || count < 1 || count > (INT64_MAX >> shift))
        return false;
    bytes = count << shift;
    return true;
}

std::string quoted(std::string_view text) {
    std::string q(1, '\'');
    q.append(escapedText(text));
    q += '\'';
    return q;
}
