// What a player feels after start-up: the time from each click to the first painted frame of the window
// it brings (or of the window it repaints), and the peak memory once the guides, the notepad and its help
// window have been opened, against a plain Qt program with the same windows, texts and fonts (see
// plain_windows.h), both run as fresh processes in the same run, alternately. Also typing into a box
// holding a 16 MB note against a plain QPlainTextEdit, and what a note on one single line costs: opening
// it against the same bytes with ordinary line breaks, and the CPU time and memory of the idle program
// while it is shown (from /proc/self/stat and /proc/self/status of the probe).
// Usage: interaction_latency [processes per side] [rounds per process]
//   (QT_QPA_PLATFORM is taken from the environment; offscreen by default)
#include "figure.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string probe;

// All samples of a figure, and the round each came from.
struct Samples {
    std::map<std::string, std::vector<std::pair<int, double>>> figures;
    std::vector<double> peakKiB;

    std::vector<double> values(const std::string &figure, int fromRound = 0, int toRound = 1 << 30) const
    {
        std::vector<double> v;
        if (auto it = figures.find(figure); it != figures.end())
            for (auto [round, value] : it->second)
                if (round >= fromRound && round <= toRound)
                    v.push_back(value);
        return v;
    }
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the probe with the arguments and adds what it printed, and its peak memory, to `into`.
void runProbe(const std::vector<std::string> &args, Samples &into)
{
    int out[2];
    if (pipe(out) != 0)
        std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // The probes' own chatter (Qt's notes on the platform) is not part of the figures.
        if (!getenv("KORVANE_BENCH_VERBOSE") && !std::freopen("/dev/null", "w", stderr))
            _exit(126);
        std::vector<char *> argv{const_cast<char *>(probe.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(probe.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(got));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const std::string &a : args)
            line += " " + a;
        std::fprintf(stderr, "interaction_latency: interaction_probe%s failed (status %d)\n", line.c_str(), status);
        std::exit(1);
    }
    into.peakKiB.push_back(double(usage.ru_maxrss));
    char figure[64];
    int round = 0;
    double value = 0;
    for (size_t at = 0; (at = output.find("SAMPLE ", at)) != std::string::npos; ++at)
        if (std::sscanf(output.c_str() + at, "SAMPLE %63s %d %lf", figure, &round, &value) == 3)
            into.figures[figure].emplace_back(round, value);
}

struct Figure {
    std::string name;
    const char *unit;
    double value, baseline, target;
    std::string note = {};
};

}

int main(int argc, char **argv)
{
    const int processes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int rounds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 8;
    setenv("QT_QPA_PLATFORM", getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen", 1);
    const std::string self = argv[0];
    probe = self.substr(0, self.rfind('/') + 1) + "interaction_probe";

    // Every click, alternately in the plain program and the real one.
    Samples plain, program, scratch;
    runProbe({"baseline", "1"}, scratch); // warm the font and file caches for both
    runProbe({"program", "1"}, scratch);
    for (int i = 0; i < processes; ++i) {
        runProbe({"baseline", std::to_string(rounds)}, plain);
        runProbe({"program", std::to_string(rounds)}, program);
    }

    // One character typed into 16 MB.
    Samples plainTyping, programTyping;
    for (int i = 0; i < 3; ++i) {
        runProbe({"type", "baseline", "16", "10"}, plainTyping);
        runProbe({"type", "program", "16", "10"}, programTyping);
    }

    // Notes on one line, the program alone.
    std::map<std::string, Samples> notes;
    for (const char *mib : {"5", "50"})
        for (const char *kind : {"lines", "single"})
            runProbe({"idle", mib, kind}, notes[std::string(mib) + kind]);

    struct Click {
        const char *figure, *sample;
        int from, to;
    };
    const Click clicks[] = {
        {"click.guide_first", "guide_open", 0, 0},
        {"click.guide", "guide_open", 1, 1 << 30},
        {"click.to_traditional", "guide_to_traditional", 0, 1 << 30},
        {"click.to_simplified", "guide_to_simplified", 0, 1 << 30},
        {"click.guide_ok", "guide_ok", 0, 1 << 30},
        {"click.colour", "table_colour", 0, 1 << 30},
        {"click.distance", "table_distance", 0, 1 << 30},
        {"click.notepad", "notepad_open", 0, 1 << 30},
        {"click.notepad_help", "notepad_help", 0, 1 << 30},
        {"click.help_ok", "help_ok", 0, 1 << 30},
    };
    std::vector<Figure> figures;
    for (const Click &c : clicks)
        figures.push_back({c.figure, "ms", median(program.values(c.sample, c.from, c.to)),
                           median(plain.values(c.sample, c.from, c.to)), 1.20});
    figures.push_back({"click.distance_handler", "ms", median(program.values("table_distance_handler")), 1.0, 1.00,
                       "baseline: the limit of 1 ms; plain Qt's handler takes " +
                           std::to_string(median(plain.values("table_distance_handler"))) + " ms"});
    figures.push_back({"memory.after_windows", "KiB", median(program.peakKiB), median(plain.peakKiB), 1.15});
    figures.push_back({"typing.16MB", "ms", median(programTyping.values("type_character")),
                       median(plainTyping.values("type_character")), 1.20});
    for (const char *mib : {"5", "50"}) {
        const Samples &single = notes[std::string(mib) + "single"], &lines = notes[std::string(mib) + "lines"];
        const std::string name = std::string(mib) + "MB";
        figures.push_back({"open." + name + "_one_line", "ms", median(single.values("open_single_line")),
                           median(lines.values("open_lines")), 1.50, "baseline: the same bytes with line breaks"});
        figures.push_back({"idle." + name + ".cpu", "%core", median(single.values("idle_cpu")), 2.0, 1.00,
                           "baseline: the limit of 2 %"});
        figures.push_back({"idle." + name + ".rss_swing", "%", median(single.values("idle_rss_swing")), 5.0, 1.00,
                           "baseline: the limit of 5 %; resident " +
                               std::to_string(long(median(single.values("idle_rss")))) + " KiB"});
    }

    std::printf("%-26s %-6s %10s %10s %7s %7s\n", "figure", "unit", "program", "baseline", "ratio", "target");
    for (const Figure &f : figures)
        std::printf("%-26s %-6s %10.2f %10.2f %7.2f %7.2f  %s\n", f.name.c_str(), f.unit, f.value, f.baseline,
                    f.value / f.baseline, f.target, f.note.c_str());
    for (const Figure &f : figures)
        printFigure(f.name.c_str(), f.unit, f.value, f.baseline, f.target);
    return 0;
}
