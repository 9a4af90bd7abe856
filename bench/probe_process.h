#pragma once
// What startup_bench needs of the system, with one implementation per platform beside this header
// (probe_process_unix.cpp, probe_process_win.cpp, chosen in CMake): a probe started as a fresh
// process and waited for, timed, with its peak memory.
#include <string>

struct ProbeRun {
    double ms = 0;    // from just before the process is created to just after its end is seen
    long peakKiB = 0; // the most memory it held resident at once
};

// Runs the probe program `probe` (its path without a ".exe") with the one argument `mode` to its end, its
// standard error thrown away; ends the benchmark with a message when the probe fails.
ProbeRun runProbe(const std::string &probe, const std::string &mode);

// Called by the probe right before it ends. Where the system keeps a finished process's peak memory for
// the one that waits for it (POSIX: wait4's rusage) this does nothing; elsewhere (Windows, where Wine
// cannot tell a finished process's memory) the probe hands its own peak to runProbe.
void reportPeakMemory();
