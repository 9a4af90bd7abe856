// Start-up to the first painted frame of the table window, and peak memory, against a plain Qt window
// with the same widgets, both started as fresh processes in the same run, alternately.
// Usage: startup_bench [runs]   (the probes take QT_QPA_PLATFORM from the environment; offscreen by default)
#include "figure.h"
#include "probe_process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // The probe beside this program (a Windows path may be written with either slash).
    const std::string self = argv[0];
    const std::string probe = self.substr(0, self.find_last_of("/\\") + 1) + "startup_probe";

    runProbe(probe, "program"); // warm the font and file caches for both
    runProbe(probe, "baseline");
    std::vector<double> programMs, baselineMs;
    std::vector<double> programKiB, baselineKiB;
    for (int i = 0; i < runs; ++i) {
        // In pairs, the side that starts first alternating.
        const ProbeRun first = runProbe(probe, i % 2 ? "program" : "baseline");
        const ProbeRun second = runProbe(probe, i % 2 ? "baseline" : "program");
        const ProbeRun &b = i % 2 ? second : first, &p = i % 2 ? first : second;
        baselineMs.push_back(b.ms);
        baselineKiB.push_back(double(b.peakKiB));
        programMs.push_back(p.ms);
        programKiB.push_back(double(p.peakKiB));
    }
    const double pm = medianOf(programMs), bm = medianOf(baselineMs);
    const double pk = medianOf(programKiB), bk = medianOf(baselineKiB);
    std::printf("medians of %d pairs\n%-28s %10s %10s %7s %7s\n", runs, "figure", "program", "baseline", "ratio", "target");
    std::printf("%-28s %10.1f %10.1f %7.2f %7s\n", "start-up to first frame ms", pm, bm, pm / bm, "1.20");
    std::printf("%-28s %10.0f %10.0f %7.2f %7s\n", "peak memory KiB", pk, bk, pk / bk, "1.15");
    printFigure("startup.first_frame", "ms", programMs, baselineMs, 1.20);
    printFigure("startup.peak_memory", "KiB", programKiB, baselineKiB, 1.15);
    return 0;
}
