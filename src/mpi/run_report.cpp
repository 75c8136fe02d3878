#include "run_report.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "kernel/problem.h"
#include "format/number_fields.h"

namespace {

std::string printed(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string gosaField(float gosa) {
    char field[realFieldWidth];
    formatRealField(gosa, field);
    return {field, sizeof field};
}

std::string gosaBits(float gosa) { return printed("0x%08X", std::bit_cast<std::uint32_t>(gosa)); }

std::string checksumText(std::uint64_t checksum) {
    return printed("0x%016llX", static_cast<unsigned long long>(checksum));
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += {'\\', c};
        else if (static_cast<unsigned char>(c) < 0x20)
            out += printed("\\u%04x", unsigned(c));
        else
            out += c;
    }
    return out + '"';
}

}  // namespace

double mflopsOf(const RunResult& r) {
    const double points = double(r.imax - 2) * double(r.jmax - 2) * double(r.kmax - 2);
    return r.seconds > 0.0 ? points * flopsPerPoint * r.sweeps / r.seconds * 1.0e-6 : 0.0;
}

std::string textReport(const RunResult& r) {
    const double mflops = mflopsOf(r);
    std::string t;
    t += printed(" ranks : %d   hosts : %d\n", r.ranks, r.hosts);
    t += printed(" grid : %dx%dx%d   sweeps : %d\n", r.imax, r.jmax, r.kmax, r.sweeps);
    t += " kernel : " + r.kernel + "\n";
    t += printed(" seconds : %.6f\n", r.seconds);
    t += printed(" MFLOPS : %.2f   per rank : %.2f\n", mflops, mflops / r.ranks);
    t += " Gosa :" + gosaField(r.gosa) + " (" + gosaBits(r.gosa) + ")\n";
    t += " checksum : " + checksumText(r.checksum) + "\n";
    t += " compiler : " + r.compiler + "\n";
    t += " cpu : " + r.cpu + "\n";
    return t;
}

std::string jsonReport(const RunResult& r) {
    const double mflops = mflopsOf(r);
    std::string j = "{";
    j += printed("\"ranks\": %d, \"hosts\": %d, ", r.ranks, r.hosts);
    j += printed("\"grid\": [%d, %d, %d], \"sweeps\": %d, ", r.imax, r.jmax, r.kmax, r.sweeps);
    j += "\"kernel\": " + jsonString(r.kernel) + ", ";
    j += printed("\"seconds\": %.9g, \"mflops\": %.6g, \"mflops_per_rank\": %.6g, ", r.seconds, mflops,
                 mflops / r.ranks);
    // JSON has no NaN or infinity.
    j += std::isfinite(r.gosa) ? printed("\"gosa\": %.9g, ", double(r.gosa)) : std::string("\"gosa\": null, ");
    j += "\"gosa_bits\": \"" + gosaBits(r.gosa) + "\", ";
    j += "\"checksum\": \"" + checksumText(r.checksum) + "\", ";
    j += "\"compiler\": " + jsonString(r.compiler) + ", ";
    j += "\"cpu\": " + jsonString(r.cpu) + "}\n";
    return j;
}
