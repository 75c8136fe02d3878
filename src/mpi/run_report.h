// What a decomposed run reports: as text lines or as one JSON object.
#pragma once

#include <cstdint>
#include <string>

struct RunResult {
    std::int32_t ranks;
    std::int32_t hosts;  // distinct processor names
    std::int32_t imax, jmax, kmax;
    std::int32_t sweeps;
    std::string kernel;
    double seconds;  // wall clock, barrier to barrier
    float gosa;
    std::uint64_t checksum;
    std::string compiler;
    std::string cpu;
};

// Aggregate MFLOPS: 34 flops per interior point and sweep.
double mflopsOf(const RunResult& r);

std::string textReport(const RunResult& r);
std::string jsonReport(const RunResult& r);
