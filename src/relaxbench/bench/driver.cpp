/*
 * Drives the whole run: it sets the grid's extents and factor, initialises the arrays, times the
 * sweeps between two laps, and reports sizes, CPU seconds, residual, speed and score. It then
 * waits in the closing pause and ends the process, so runBenchmark never returns.
 */
#include "relaxbench/bench/driver.h"

#include <cstring>

#include "relaxbench/console/report_line.h"
#include "relaxbench/bench/grid.h"

namespace {

void addLabel(ReportLine& line, const char* text) { addText(line, text, std::strlen(text)); }

void reportSizes() {
    ReportLine line = beginReportLine();
    addLabel(line, " mimax=");
    addInteger(line, mimax);
    addLabel(line, " mjmax=");
    addInteger(line, mjmax);
    addLabel(line, " mkmax=");
    addInteger(line, mkmax);
    emit(line);

    line = beginReportLine();
    addLabel(line, " imax=");
    addInteger(line, grid.imax);
    addLabel(line, " jmax=");
    addInteger(line, grid.jmax);
    addLabel(line, " kmax=");
    addInteger(line, grid.kmax);
    emit(line);
}

void reportLine(const char* label, float value, const char* unit = nullptr) {
    ReportLine line = beginReportLine();
    addLabel(line, label);
    addReal(line, value);
    if (unit != nullptr) addLabel(line, unit);
    emit(line);
}

}  // namespace

float mflopsFor(std::int32_t flopsPerSweep, float cpu) {
    // With 1,000,000 operations a sweep, 2 seconds and 4 sweeps, this is 500,000, which the scale
    // and the sweep count turn into about 2 MFLOPS.
    const double perSecond = static_cast<double>(flopsPerSweep) / static_cast<double>(cpu);
    const double sweeps = static_cast<double>(static_cast<float>(loopCount));
    return static_cast<float>(perSecond * static_cast<double>(mflopsScale) * sweeps);
}

void runBenchmark() {
    grid.relaxationFactor = relaxationFactorValue;
    grid.imax = problemImax;
    grid.jmax = problemJmax;
    grid.kmax = problemKmax;
    // Needs the extents stored above, since the block it fills is built from them.
    initialiseGrid();
    reportSizes();

    float parts[2];
    // The result is discarded: this lap only moves the stored readings up to now, so that the next
    // one covers the sweeps without the set-up and the size report.
    lap(parts);
    float gosa = 0.0f;
    relax(loopCount, gosa);
    float partsOfCpu[2];
    const float cpu = lap(partsOfCpu);

    reportLine("cpu : ", cpu, "sec.");
    const std::int32_t flopsPerSweep = (grid.jmax - 2) * (grid.kmax - 2) * (grid.imax - 2) * flopsPerPoint;
    // A run too short for the clock to advance gives zero seconds; it is reported as 0 MFLOPS
    // rather than divided by.
    const float mflopsMeasured = cpu != 0.0f ? mflopsFor(flopsPerSweep, cpu) : 0.0f;

    ReportLine loops = beginReportLine();
    addLabel(loops, " Loop executed for ");
    addInteger(loops, loopCount);
    addLabel(loops, " times");
    emit(loops);
    reportLine(" Gosa :", gosa);
    reportLine(" MFLOPS measured :", mflopsMeasured);

    const float score = mflopsMeasured / referenceMflops;
    reportLine(" Score based on MMX Pentium 200MHz :", score);

    closingPause();
    endRun(0);
}
