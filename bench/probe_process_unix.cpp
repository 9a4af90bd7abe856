// The probe started with fork and exec; its peak memory is the rusage that wait4 returns.
#include "probe_process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

ProbeRun runProbe(const std::string &probe, const std::string &mode)
{
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The probes' own chatter (Qt's notes on the platform) is not part of the figures.
        if (FILE *null = std::freopen("/dev/null", "w", stderr); !null)
            _exit(126);
        execl(probe.c_str(), probe.c_str(), mode.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "startup_bench: %s %s failed (status %d)\n", probe.c_str(), mode.c_str(), status);
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), usage.ru_maxrss};
}

void reportPeakMemory() {}
