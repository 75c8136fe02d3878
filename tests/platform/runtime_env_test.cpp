// The run's environment inside the test process: flags, the diagnostic line,
// and what ends a run, each in a forked copy of the process.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "relaxbench/console/runtime_env.h"
#include "support/child_process.h"
#include "support/host.h"

namespace {

using testing_support::ChildResult;
using testing_support::runForked;
using testing_support::statusSeenByParent;

const std::string tracebackHeader = "Image              PC        Routine            Line        Source             \n";
const std::string frameLine = "([^\\n]{17})  ([0-9A-F]{8,})  Unknown               Unknown  Unknown\\n";

bool hasTraceback(const std::string& err, const std::string& line) {
    return err.starts_with(line + tracebackHeader) &&
           std::regex_match(err.substr(line.size() + tracebackHeader.size()), std::regex("(" + frameLine + "){1,20}"));
}

TEST(EnvFlagSet, TrueForFirstLettersAndNonzeroDigitsOnly) {
    struct Case {
        const char* value;  // nullptr: the variable does not exist
        bool set;
    };
    const Case cases[] = {{"1", true},   {"7", true},      {"007", true}, {"yes", true},  {"Y", true},
                          {"true", true}, {"T", true},      {"", false},   {"0", false},   {"00", false},
                          {"no", false},  {"false", false}, {"12a", false}, {" 1", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? std::string("\"") + c.value + "\"" : "unset");
        testing_support::setEnvironmentVariable("QRV_TEST_FLAG", c.value);
        EXPECT_EQ(envFlagSet("QRV_TEST_FLAG"), c.set);
    }
    testing_support::setEnvironmentVariable("QRV_TEST_FLAG", nullptr);
}

TEST(DiagnosticLine, HeadNumberAndFilledTemplate) {
    struct Case {
        conditionCode code;
        std::initializer_list<DiagnosticArgument> arguments;
        std::string line;
    };
    const Case cases[] = {
        {0x00001234, {}, "zelrun (4660): Message not found\n"},
        {0x40000192, {}, "zelrun: info (402): Message not found\n"},
        {0x800000C8, {DiagnosticArgument::of("control-C")},
         "zelrun: error (200): program aborting due to control-C event\r\n"},
        {0xC0000026, {DiagnosticArgument::of(-1), DiagnosticArgument::of("CONOUT$")},
         "zelrun: severe (38): error during write, unit -1, file CONOUT$\r\n"},
        {0xC00000AC, {DiagnosticArgument::of(0x80B), DiagnosticArgument::of(0x80B)},
         "zelrun: severe (172): Program Exception - exception code = 0x80b (2059)\r\n"},
        // The number is bits 15-0 read as a signed 16-bit value.
        {0xC000FFFF, {}, "zelrun: severe (-1): Message not found\n"},
    };
    for (const Case& c : cases) {
        char line[512];
        const std::size_t length = formatDiagnosticLine(c.code, c.arguments, line, sizeof line);
        EXPECT_EQ(std::string(line, length), c.line);
    }
}

constexpr int returned = 77;  // the body came back to its caller
constexpr std::uint32_t dividerFlaw = 0xC00000C9;

#if defined(__i386__) || defined(__x86_64__)
// Spoils the unit first: a trap on division by zero, flush-to-zero and
// denormals-are-zero on, 64-bit x87 precision, a flag raised.
void spoilFloatingPoint() {
    unsigned mxcsr = 0;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    mxcsr = (mxcsr | 0x8040) & ~0x0200u;
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
    unsigned short x87 = 0;
    asm volatile("fnstcw %0" : "=m"(x87));
    x87 = (x87 | 0x0300) & ~0x0004u;
    asm volatile("fldcw %0" : : "m"(x87));
    feraiseexcept(FE_INEXACT);
}
#elif defined(__aarch64__)
std::uint64_t controlRegister() {
    std::uint64_t value;
    asm volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}

std::uint64_t statusRegister() {
    std::uint64_t value;
    asm volatile("mrs %0, fpsr" : "=r"(value));
    return value;
}

constexpr std::uint64_t roundTowardZero = 3u << 22;
constexpr std::uint64_t flushToZero = 1u << 24;
constexpr std::uint64_t defaultNan = 1u << 25;
constexpr std::uint64_t ieeeTrapEnables = 0x1F00;  // invalid, zero divide, overflow, underflow, inexact
constexpr std::uint64_t denormalTrapEnable = 0x8000;
constexpr std::uint64_t cumulativeFlags = 0x009F;

// Spoils the unit first: a flag raised, then rounding toward zero,
// flush-to-zero, default-NaN and every trap enabled (trap enables read back
// as zero where the processor, or its emulator, implements no traps).
void spoilFloatingPoint() {
    feraiseexcept(FE_INEXACT);
    const std::uint64_t spoilt =
        controlRegister() | roundTowardZero | flushToZero | defaultNan | ieeeTrapEnables | denormalTrapEnable;
    asm volatile("msr fpcr, %0" : : "r"(spoilt));
}
#else
void spoilFloatingPoint() { feraiseexcept(FE_INEXACT); }
#endif

TEST(FloatingPoint, StartsWithGradualUnderflowNoTrapsAndClearFlags) {
    const ChildResult r = runForked([] {
        spoilFloatingPoint();
        platform::initialiseFloatingPoint();
        int failures = 0;
        if (std::fetestexcept(FE_ALL_EXCEPT) != 0) failures |= 1;
        volatile double smallest = DBL_MIN;
        volatile double zero = 0.0;
        if (!(smallest / 4.0 > 0.0)) failures |= 2;   // no flush to zero
        if (!std::isinf(1.0 / zero)) failures |= 4;   // no trap, an infinity
        if (!(smallest * 0.25 * 4.0 == DBL_MIN)) failures |= 8;  // denormal operands kept
        volatile double one = 1.0;
        if (one + 0x1.8p-53 != 1.0 + 0x1p-52) failures |= 16;  // round to nearest
#if defined(__i386__) || defined(__x86_64__)
        volatile long double longOne = 1.0L;
        if (longOne + std::ldexp(1.0L, -60) != longOne) failures |= 32;  // 53-bit significand
#endif
        return returned + failures;
    });
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, returned);
}

#if defined(__aarch64__)
struct RegisterCase {
    std::string name;
    void (*operation)();
    std::uint64_t controlKept;  // the FPCR bits the operation leaves as they were
    std::uint64_t statusKept;   // the FPSR bits it leaves as they were
};

void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.name; }

class FloatingPointRegisters : public ::testing::TestWithParam<RegisterCase> {};

// Read back from a spoilt unit: the start-up sets every control field and
// empties the status register; clearing and masking change only their own
// bits, the denormal trap staying as it was.
TEST_P(FloatingPointRegisters, ReadBackAsSet) {
    const RegisterCase& c = GetParam();
    const ChildResult r = runForked([&] {
        spoilFloatingPoint();
        const std::uint64_t control = controlRegister();
        const std::uint64_t status = statusRegister();
        c.operation();
        const std::uint64_t controlAfter = controlRegister();
        const std::uint64_t statusAfter = statusRegister();
        std::fprintf(stderr, "FPCR %#llx -> %#llx, FPSR %#llx -> %#llx", static_cast<unsigned long long>(control),
                     static_cast<unsigned long long>(controlAfter), static_cast<unsigned long long>(status),
                     static_cast<unsigned long long>(statusAfter));
        int failures = 0;
        if ((control & (flushToZero | defaultNan)) != (flushToZero | defaultNan) || (status & FE_INEXACT) == 0)
            failures |= 1;  // the unit was not spoilt: the test would prove nothing
        if (controlAfter != (control & c.controlKept)) failures |= 2;
        if (statusAfter != (status & c.statusKept)) failures |= 4;
        return returned + failures;
    });
    EXPECT_EQ(r.exitStatus, returned) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FloatingPointRegisters,
    ::testing::Values(RegisterCase{"Initialise", platform::initialiseFloatingPoint, 0, 0},
                      RegisterCase{"ClearFlags", platform::clearFloatingPointFlags, ~std::uint64_t(0),
                                   ~cumulativeFlags},
                      RegisterCase{"MaskExceptions", platform::maskFloatingPointExceptions, ~ieeeTrapEnables,
                                   ~std::uint64_t(0)}),
    [](const auto& info) { return info.param.name; });
#endif

struct DividerCase {
    std::string name;
    double dividend;
    double divisor;
    std::vector<std::string> environment;
    std::uint32_t status;
    bool traceback;
};

void PrintTo(const DividerCase& c, std::ostream* os) { *os << c.name; }

class Divider : public ::testing::TestWithParam<DividerCase> {};

// 1/49*49 misses 1 on every IEEE machine: a stand-in for a flawed divider.
TEST_P(Divider, EndsTheRunOnlyWhenFlawedAndNotOverridden) {
    const DividerCase& c = GetParam();
    const ChildResult r = runForked(
        [&] {
            checkDividerWith(c.dividend, c.divisor);
            return returned;
        },
        c.environment);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, statusSeenByParent(c.status));
    const std::string line = "zelrun: severe (201): Intel Pentium fdiv flaw detected, please update the processor\r\n";
    if (c.status == returned)
        EXPECT_EQ(r.err, "");
    else if (c.traceback)
        EXPECT_TRUE(hasTraceback(r.err, line)) << r.err;
    else
        EXPECT_EQ(r.err, line);
}

INSTANTIATE_TEST_SUITE_P(
    Operands, Divider,
    ::testing::Values(DividerCase{"Sound", 4195835.0, 3145727.0, {}, returned, false},
                      DividerCase{"SoundWithOverride", 4195835.0, 3145727.0, {"QRV_RUN_FLAWED_PENTIUM=1"}, returned, false},
                      DividerCase{"Flawed", 1.0, 49.0, {}, dividerFlaw, true},
                      DividerCase{"FlawedWithOverride", 1.0, 49.0, {"QRV_RUN_FLAWED_PENTIUM=yes"}, returned, false},
                      DividerCase{"FlawedWithoutTrace", 1.0, 49.0, {"QRV_DISABLE_STACK_TRACE=1"}, dividerFlaw, false}),
    [](const auto& info) { return info.param.name; });

[[gnu::noinline]] void issueADividerFlaw() { issueSevereDiagnostic(dividerFlaw); }

// A condition that is not a fault is traced from where it was issued: the
// first frame lies in the function that issued it, not in the diagnostic's
// own code.
TEST(Traceback, OfASevereConditionStartsWhereItWasIssued) {
    const ChildResult r = runForked([] {
        issueADividerFlaw();
        return returned;
    });
    const std::string line = "zelrun: severe (201): Intel Pentium fdiv flaw detected, please update the processor\r\n";
    ASSERT_TRUE(hasTraceback(r.err, line)) << r.err;
    std::smatch first;
    const std::string frames = r.err.substr(line.size() + tracebackHeader.size());
    ASSERT_TRUE(std::regex_search(frames, first, std::regex(frameLine)));
    const std::uintptr_t offset = std::stoull(first[2].str(), nullptr, 16);
    const std::uintptr_t start = testing_support::moduleOffsetOf(reinterpret_cast<const void*>(issueADividerFlaw));
    EXPECT_GT(offset, start);
    EXPECT_LT(offset, start + 512);  // within the function, also when instrumented
}

// The write must reach the processor, not a sanitizer's null check.
[[gnu::noinline]] __attribute__((no_sanitize("null"))) void writeThroughNull() {
    volatile int* volatile target = nullptr;
    *target = 1;
}

[[gnu::noinline]] int recurseForever(int depth) {
    volatile char frame[4096];
    frame[0] = char(depth);
    return recurseForever(depth + 1) + frame[0];
}

TEST(ProcessorFault, NullWriteIsAnAccessViolationTracedFromTheFaultingInstruction) {
    const ChildResult r = runForked([] {
        initialiseRuntime();
        writeThroughNull();
        return returned;
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, statusSeenByParent(0xC000009D));
    const std::string line = "zelrun: severe (157): Program Exception - access violation\r\n";
    ASSERT_TRUE(hasTraceback(r.err, line)) << r.err;

    // The first frame is the faulting instruction, as an offset within this
    // test program, whose name is cut to the column's 17 characters.
    std::smatch first;
    const std::string frames = r.err.substr(line.size() + tracebackHeader.size());
    ASSERT_TRUE(std::regex_search(frames, first, std::regex(frameLine)));
    EXPECT_EQ(first[1].str(), "relaxbench_unit_t");
    const std::uintptr_t offset = std::stoull(first[2].str(), nullptr, 16);
    const std::uintptr_t start = testing_support::moduleOffsetOf(reinterpret_cast<const void*>(writeThroughNull));
    EXPECT_GE(offset, start);
    EXPECT_LT(offset, start + 512);  // within the function, also when instrumented
}

TEST(ProcessorFault, DisabledStackTraceLeavesTheLineAlone) {
    const ChildResult r = runForked(
        [] {
            initialiseRuntime();
            writeThroughNull();
            return returned;
        },
        {"QRV_DISABLE_STACK_TRACE=1"});
    EXPECT_EQ(r.err, "zelrun: severe (157): Program Exception - access violation\r\n");
    EXPECT_EQ(r.exitStatus, statusSeenByParent(0xC000009D));
}

TEST(ProcessorFault, IgnoredExceptionsLeaveTheEndToTheSystem) {
    const ChildResult r = runForked(
        [] {
            initialiseRuntime();
            writeThroughNull();
            return returned;
        },
        {"QRV_IGNORE_EXCEPTIONS=true"});
    const testing_support::SystemEnd& end = testing_support::accessViolationEnd();
    EXPECT_EQ(r.err.find("zelrun"), std::string::npos) << r.err;
    EXPECT_EQ(r.exited, end.exited);
    EXPECT_EQ(r.exitStatus, end.exitStatus);
    EXPECT_EQ(r.termSignal, end.termSignal);
}

TEST(ProcessorFault, StackOverflowIsReportedOnceTheStackHasRunOut) {
    const ChildResult r = runForked([] {
        initialiseRuntime();
        return recurseForever(0);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, statusSeenByParent(0xC00000AA));
    const std::string line = "zelrun: severe (170): Program Exception - stack overflow\r\n";
    ASSERT_TRUE(hasTraceback(r.err, line)) << r.err.substr(0, 500);
    // The walk gets out of the faulting function into the recursion.
    const std::string frames = r.err.substr(line.size() + tracebackHeader.size());
    EXPECT_TRUE(std::regex_search(frames, std::regex("^(relaxbench_unit_t  [^\\n]*\\n){3}"))) << frames.substr(0, 300);
}

}  // namespace
