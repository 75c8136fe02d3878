#include "mpi/setup/escaped_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the UTF-8 character at text[at], with its code point, or 0
// where the bytes there are none: a stray continuation byte, an overlong
// form, a surrogate, past U+10FFFF, or cut short.
std::size_t utf8Character(std::string_view text, std::size_t at, std::uint32_t& point) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t least = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, least = 0x80, point = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, least = 0x800, point = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, least = 0x10000, point = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (std::size_t n = 1; n < length; ++n) {
        const auto next = static_cast<unsigned char>(text[at + n]);
        if ((next & 0xc0u) != 0x80u) return 0;
        point = point << 6 | (next & 0x3fu);
    }
    const bool surrogate = point >= 0xd800 && point <= 0xdfff;
    return point < least || point > 0x10ffff || surrogate ? 0 : length;
}

// C1 controls, and the marks that break a line or reorder it on screen.
bool escapedPoint(std::uint32_t point) {
    return (point >= 0x80 && point <= 0x9f) || (point >= 0x2028 && point <= 0x202e) ||
           (point >= 0x2066 && point <= 0x2069);
}

void appendEscape(std::string& out, std::uint32_t point) {
    char code[12];
    std::snprintf(code, sizeof code, "\\u%04x", unsigned(point));
    out += code;
}

}  // namespace

std::string escapedText(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            std::uint32_t point = 0;
            const std::size_t length = utf8Character(text, at, point);
            if (length == 0) {
                appendEscape(out, byte);
                ++at;
            } else {
                escapedPoint(point) ? appendEscape(out, point) : void(out.append(text.substr(at, length)));
                at += length;
            }
            continue;
        }
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            appendEscape(out, byte);
        } else {
            out += c;
        }
        ++at;
    }
    return out;
}
