/*
 * Looks through the recorded thread places for two kinds of trouble and words each as one sentence
 * with a likely cause. Threads that stayed on the same processor give the sharing warning. Threads
 * switched out often give the pre-emption warning, but only after crowded has ruled out the run
 * itself as the cause, so one problem is not blamed on other work as well. Hosts without a
 * topology are still checked for shared processors, but not against a thread count or load.
 */
#include "mpi/outcome/placement_warnings.h"

#include <cstdio>
#include <map>

#include "mpi/setup/escaped_text.h"

namespace {

// A thread that started and ended the timed sweeps on one processor; an
// unbound thread seen there once by chance has most likely moved on.
bool stayed(const ThreadPlace& p) { return p.first >= 0 && p.first == p.last; }

const HostContext* hostNamed(const std::vector<HostContext>& hosts, const std::string& name) {
    for (const HostContext& h : hosts)
        if (h.name == name) return &h;
    return nullptr;
}

// Counts the run's threads on the host whether or not they stayed on one processor.
std::int32_t threadsOn(const std::vector<ThreadPlace>& placement, const std::string& host) {
    std::int32_t count = 0;
    for (const ThreadPlace& p : placement) count += p.host == host ? 1 : 0;
    return count;
}

// "CPUs 0 (13 threads), 4 (2 threads) on host vm", or empty where the
// host's threads each had a processor of their own.
std::string sharedOn(const std::vector<ThreadPlace>& placement, const std::string& host) {
    // Keyed by processor number, so the processors are listed in ascending order.
    std::map<int, std::int32_t> threads;
    for (const ThreadPlace& p : placement)
        if (p.host == host && stayed(p)) ++threads[p.first];
    std::string cpus;
    std::size_t listed = 0, shared = 0;
    for (const auto& [cpu, count] : threads) {
        if (count < 2) continue;
        // At most 8 processors are written out, but shared goes on counting: with 10 shared ones,
        // 8 are listed and the text ends in "and 2 more".
        if (++shared > 8) continue;
        cpus += (listed++ == 0 ? "" : ", ") + std::to_string(cpu) + " (" + std::to_string(count) + " threads)";
    }
    if (shared == 0) return {};
    if (shared > listed) cpus += " and " + std::to_string(shared - listed) + " more";
    return std::string(shared == 1 ? "CPU " : "CPUs ") + cpus + " on host " + escapedText(host);
}

bool bindsThreads(const std::string& procBind) { return !procBind.empty() && procBind != "false" && procBind != "FALSE"; }

// Called once sharing is established, to pick the likeliest cause. Too many threads comes first,
// since no binding can part 20 threads on 16 hardware threads; then the OpenMP binding setting;
// what remains is put down to the launcher.
std::string sharingCause(const std::vector<ThreadPlace>& placement, const std::vector<HostContext>& hosts,
                         const std::string& procBind) {
    for (const HostContext& h : hosts) {
        const std::int32_t threads = threadsOn(placement, h.name);
        if (h.topology && h.topology->hardwareThreads > 0 && threads > h.topology->hardwareThreads)
            return "the run puts " + std::to_string(threads) + " threads on the " +
                   std::to_string(h.topology->hardwareThreads) + " hardware threads of host " + escapedText(h.name) +
                   "; run fewer ranks or threads";
    }
    if (bindsThreads(procBind))
        return "OMP_PROC_BIND is set but the launcher did not bind the ranks apart; use mpirun --bind-to core "
               "(--map-by slot:PE=N for N threads a rank) or unset OMP_PROC_BIND";
    return "the launcher bound several threads to one CPU; give each rank cores of its own (mpirun --bind-to core, "
           "--map-by slot:PE=N for N threads a rank)";
}

// Joins the shared processors of all hosts into one sentence, but gives a single cause for them
// all.
std::string sharingWarning(const std::vector<ThreadPlace>& placement, const std::vector<HostContext>& hosts,
                           const std::string& procBind) {
    std::string where;
    for (const HostContext& h : hosts)
        if (const std::string shared = sharedOn(placement, h.name); !shared.empty())
            where += (where.empty() ? "" : "; ") + shared;
    if (where.empty()) return {};
    return "threads share " + where + ": " + sharingCause(placement, hosts, procBind);
}

// Threads that shared a processor, or that outnumber the host's hardware
// threads, pre-empt each other: not other work's doing.
bool crowded(const ThreadPlace& p, const std::vector<ThreadPlace>& placement, const std::vector<HostContext>& hosts) {
    const HostContext* h = hostNamed(hosts, p.host);
    // With more threads than hardware threads, some must wait for others wherever they run, so
    // this holds even for a thread that moved.
    if (h != nullptr && h->topology && threadsOn(placement, p.host) > h->topology->hardwareThreads) return true;
    if (!stayed(p)) return false;
    // The thread is told from the others by its address, so p must be an element of placement
    // itself; a copy would find its original and count as sharing.
    for (const ThreadPlace& q : placement)
        if (&q != &p && q.host == p.host && stayed(q) && q.first == p.first) return true;
    return false;
}

// Both limits must be met. Over 0.1 s the rate asks for only 5 switches, so the minimum of 20
// decides; over 2 s the rate asks for 100. The two meet at 0.4 s.
bool preempted(const ThreadPlace& p, double seconds) {
    return p.involuntarySwitches >= preemptedSwitchesAtLeast &&
           double(p.involuntarySwitches) >= preemptedSwitchesPerSecond * seconds;
}

// "load average 17.20 above the run's 15 threads on host vm", of the first
// host where it is above; empty where none is or the load is not known.
std::string loadAbove(const std::vector<ThreadPlace>& placement, const std::vector<HostContext>& hosts) {
    for (const HostContext& h : hosts) {
        const std::int32_t threads = threadsOn(placement, h.name);
        // The emptiness test must come before the first element is read. That element is the
        // one-minute average, and a load equal to the thread count is not above it.
        if (!h.topology || h.topology->loadAverage.empty() || h.topology->loadAverage[0] <= threads) continue;
        char load[32];
        std::snprintf(load, sizeof load, "%.2f", h.topology->loadAverage[0]);
        return std::string(", load average ") + load + " above the run's " + std::to_string(threads) +
               " threads on host " + escapedText(h.name);
    }
    return {};
}

// Sums up the threads that pass the test and names the one switched out most, with its processor
// and the host's load where these are known.
std::string preemptionWarning(const std::vector<ThreadPlace>& placement, const std::vector<HostContext>& hosts,
                              double seconds) {
    std::int64_t total = 0;
    std::int32_t threads = 0;
    const ThreadPlace* most = nullptr;
    for (const ThreadPlace& p : placement) {
        // The cheap test runs first; crowded goes through the whole placement for each thread it
        // is asked about.
        if (!preempted(p, seconds) || crowded(p, placement, hosts)) continue;
        total += p.involuntarySwitches;
        ++threads;
        // Points into placement, which outlives the use below. On a tie the earlier thread stays.
        if (most == nullptr || p.involuntarySwitches > most->involuntarySwitches) most = &p;
    }
    if (most == nullptr) return {};
    char text[160];
    std::snprintf(text, sizeof text, "%d thread%s pre-empted %lld times during the timed sweeps (most: rank %d thread %d, %lld times",
                  threads, threads == 1 ? " was" : "s were", static_cast<long long>(total), most->rank, most->thread,
                  static_cast<long long>(most->involuntarySwitches));
    // The bracket opened before "most" is still open here, so that the processor can be added; it
    // is closed below.
    std::string warning = text;
    if (most->first >= 0) warning += " on CPU " + std::to_string(most->first);
    return warning + ")" + loadAbove(placement, hosts) +
           ": other work on the run's cores; run on an idle machine or on cores of its own";
}

}  // namespace

std::vector<std::string> placementWarnings(const std::vector<ThreadPlace>& placement,
                                           const std::vector<HostContext>& hosts, const PlacementSetting& setting) {
    std::vector<std::string> warnings;
    // Each sentence is taken by value because the elements of an initializer list are const and
    // could not be moved from. Sharing is reported before pre-emption.
    for (std::string w : {sharingWarning(placement, hosts, setting.procBind),
                          preemptionWarning(placement, hosts, setting.timedSeconds)})
        if (!w.empty()) warnings.push_back(std::move(w));
    return warnings;
}

std::string placementWarningLine(const std::vector<std::string>& warnings) {
    if (warnings.empty()) return {};
    std::string line = "relaxbench-mpi: warning: ";
    for (std::size_t n = 0; n < warnings.size(); ++n) line += (n == 0 ? "" : "; also ") + warnings[n];
    return line + "\n";
}
