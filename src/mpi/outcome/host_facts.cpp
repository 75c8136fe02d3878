/*
 * Names the compiler from its predefined macros and the processor from CPUID, with "unknown" where
 * neither can tell.
 */
#include "mpi/outcome/host_facts.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

std::string compilerName() {
#if defined(__clang__)
    // Clang is tested first because it defines __GNUC__ too.
    return "clang++ " __clang_version__;
#elif defined(__GNUC__)
    return "g++ " __VERSION__;
#else
    return "unknown";
#endif
}

// The brand string of CPUID leaves 0x80000002 to 0x80000004.
std::string processorModel() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned words[12] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
        unsigned* w = words + 4 * leaf;
        if (__get_cpuid(0x80000002u + leaf, &w[0], &w[1], &w[2], &w[3]) == 0) return "unknown";
    }
    // One byte more than the registers hold, so the text ends in a zero even when all 48 bytes are
    // used.
    char text[sizeof words + 1] = {};
    std::memcpy(text, words, sizeof words);
    std::string model(text);
    model.erase(0, model.find_first_not_of(' '));
    // For a blank string the search gives npos, and npos + 1 is 0, so everything is erased and the
    // result is "unknown".
    model.erase(model.find_last_not_of(' ') + 1);
    return model.empty() ? "unknown" : model;
#else
    return "unknown";
#endif
}
