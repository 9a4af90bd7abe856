// Start-up to the first painted frame of the table window, and peak memory, against a plain Qt window
// with the same widgets, both started as fresh processes in the same run, alternately.
// Usage: startup_bench [runs]   (QT_QPA_PLATFORM is taken from the environment; offscreen by default)
#include "figure.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double ms;
    long peakKiB;
};

Run startOnce(const std::string &probe, const char *mode)
{
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The probes' own chatter (Qt's notes on the platform) is not part of the figures.
        if (FILE *null = std::freopen("/dev/null", "w", stderr); !null)
            _exit(126);
        execl(probe.c_str(), probe.c_str(), mode, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "startup_bench: %s %s failed (status %d)\n", probe.c_str(), mode, status);
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), usage.ru_maxrss};
}

}

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    setenv("QT_QPA_PLATFORM", getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen", 1);
    std::string self = argv[0];
    const std::string probe = self.substr(0, self.rfind('/') + 1) + "startup_probe";

    startOnce(probe, "program"); // warm the font and file caches for both
    startOnce(probe, "baseline");
    std::vector<double> programMs, baselineMs;
    std::vector<double> programKiB, baselineKiB;
    for (int i = 0; i < runs; ++i) {
        // In pairs, the side that starts first alternating.
        const Run first = startOnce(probe, i % 2 ? "program" : "baseline");
        const Run second = startOnce(probe, i % 2 ? "baseline" : "program");
        const Run &b = i % 2 ? second : first, &p = i % 2 ? first : second;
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
