// What a player feels after start-up: the time from each click to the first painted frame of the window
// it brings (or of the window it repaints), and the peak memory once the guides, the notepad and its help
// window have been opened, against a plain Qt program with the same windows, texts and fonts (see
// plain_program.h). Also typing into a box holding a 16 MB note against a plain QPlainTextEdit, opening a
// note of 5 and 50 MB on one single line against the plain program opening the same line (and, without a
// target, against the program opening the same bytes with line breaks), and the CPU time and memory of
// the idle program while such a note is shown.
//
// Every figure comes from pairs of fresh processes, one of each side, run next to each other with the
// side that starts first alternating, so that whatever else the machine does falls on both alike. A
// process's figure for a click is the fastest of its rounds (what the click costs; anything slower was
// the machine's doing); each pair gives a ratio, and the figure is the median ratio with its spread
// (figure.h). Pairs are added until every click's spread lies wholly on one side of its target, or the
// most pairs have run.
// Usage: interaction_latency [fewest pairs] [most pairs] [rounds per process]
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

// What one probe process printed: all samples of each of its figures, and its peak memory.
struct Samples {
    std::map<std::string, std::vector<std::pair<int, double>>> figures;
    double peakKiB = 0;

    // The fastest of the rounds from `fromRound` on, or of round `fromRound` alone.
    double fastest(const std::string &figure, int fromRound = 0, bool onlyThatRound = false) const
    {
        double best = 0;
        bool any = false;
        if (auto it = figures.find(figure); it != figures.end())
            for (auto [round, value] : it->second)
                if (round == fromRound || (round > fromRound && !onlyThatRound)) {
                    best = any ? std::min(best, value) : value;
                    any = true;
                }
        if (!any) {
            std::fprintf(stderr, "interaction_latency: the probe gave no %s\n", figure.c_str());
            std::exit(1);
        }
        return best;
    }

    // Every sample of a figure, in the order printed.
    std::vector<double> all(const std::string &figure) const
    {
        std::vector<double> values;
        if (auto it = figures.find(figure); it != figures.end())
            for (auto [round, value] : it->second)
                values.push_back(value);
        if (values.empty()) {
            std::fprintf(stderr, "interaction_latency: the probe gave no %s\n", figure.c_str());
            std::exit(1);
        }
        return values;
    }
};

Samples runProbe(const std::vector<std::string> &args)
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
    Samples samples;
    samples.peakKiB = double(usage.ru_maxrss);
    char figure[64];
    int round = 0;
    double value = 0;
    for (size_t at = 0; (at = output.find("SAMPLE ", at)) != std::string::npos; ++at)
        if (std::sscanf(output.c_str() + at, "SAMPLE %63s %d %lf", figure, &round, &value) == 3)
            samples.figures[figure].emplace_back(round, value);
    return samples;
}

// Runs one process of each side, the side that starts first alternating from pair to pair.
std::pair<Samples, Samples> runPair(int pair, std::vector<std::string> programArgs, std::vector<std::string> baselineArgs)
{
    Samples program, baseline;
    if (pair % 2) {
        program = runProbe(programArgs);
        baseline = runProbe(baselineArgs);
    } else {
        baseline = runProbe(baselineArgs);
        program = runProbe(programArgs);
    }
    return {program, baseline};
}

struct Figure {
    std::string name;
    const char *unit;
    double target; // 0: none
    std::string note = {};
    std::vector<double> program = {}, baseline = {}; // one of each per pair

    std::vector<double> ratios() const
    {
        std::vector<double> r;
        for (size_t i = 0; i < program.size(); ++i)
            r.push_back(program[i] / baseline[i]);
        return r;
    }
    std::vector<double> differences() const
    {
        std::vector<double> d;
        for (size_t i = 0; i < program.size(); ++i)
            d.push_back(program[i] - baseline[i]);
        return d;
    }
    // Whether more pairs could still change the verdict: the spread reaches both sides of the target,
    // and for a click of a few milliseconds, the difference's spread both sides of 1 ms.
    bool undecided() const
    {
        if (target <= 0)
            return false;
        const Spread r = medianSpread(ratios());
        if (r.high <= target || r.low > target)
            return false;
        if (std::strcmp(unit, "ms") != 0 || medianOf(program) >= 10)
            return true;
        const Spread d = medianSpread(differences());
        return !(d.high <= 1.0 || d.low > 1.0);
    }
};

struct Click {
    const char *figure, *sample;
    int round;          // the fastest of the rounds from this one on
    bool onlyThatRound; // or of this round alone
};

const Click clicks[] = {
    {"click.guide_first", "guide_open", 0, true},
    {"click.guide", "guide_open", 1, false},
    {"click.to_traditional", "guide_to_traditional", 0, false},
    {"click.to_simplified", "guide_to_simplified", 0, false},
    {"click.guide_ok", "guide_ok", 0, false},
    {"click.colour", "table_colour", 0, false},
    {"click.distance", "table_distance", 0, false},
    {"click.notepad", "notepad_open", 0, false},
    {"click.notepad_help", "notepad_help", 0, false},
    {"click.help_ok", "help_ok", 0, false},
};

}

int main(int argc, char **argv)
{
    const int fewestPairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const int mostPairs = argc > 2 ? std::max(fewestPairs, std::atoi(argv[2])) : 21;
    const std::string rounds = std::to_string(argc > 3 ? std::max(2, std::atoi(argv[3])) : 8);
    setenv("QT_QPA_PLATFORM", getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen", 1);
    const std::string self = argv[0];
    probe = self.substr(0, self.rfind('/') + 1) + "interaction_probe";

    // Every click, and the memory after all of them.
    std::vector<Figure> figures;
    for (const Click &c : clicks)
        figures.push_back({c.figure, "ms", 1.20});
    figures.push_back({"click.distance_handler", "ms", 1.00, "baseline: the limit of 1 ms"});
    figures.push_back({"memory.after_windows", "KiB", 1.15});
    runPair(0, {"program", "1"}, {"baseline", "1"}); // warm the font and file caches for both
    double plainHandler = 0;
    int pairs = 0;
    for (; pairs < mostPairs; ++pairs) {
        const auto [program, baseline] = runPair(pairs, {"program", rounds}, {"baseline", rounds});
        for (size_t i = 0; i < std::size(clicks); ++i) {
            figures[i].program.push_back(program.fastest(clicks[i].sample, clicks[i].round, clicks[i].onlyThatRound));
            figures[i].baseline.push_back(baseline.fastest(clicks[i].sample, clicks[i].round, clicks[i].onlyThatRound));
        }
        Figure &handler = figures[std::size(clicks)];
        handler.program.push_back(program.fastest("table_distance_handler"));
        handler.baseline.push_back(1.0);
        plainHandler = std::max(plainHandler, baseline.fastest("table_distance_handler"));
        figures[std::size(clicks) + 1].program.push_back(program.peakKiB);
        figures[std::size(clicks) + 1].baseline.push_back(baseline.peakKiB);
        if (pairs + 1 >= fewestPairs && std::none_of(figures.begin(), figures.end(), [](const Figure &f) { return f.undecided(); })) {
            ++pairs;
            break;
        }
    }
    char handlerNote[96];
    std::snprintf(handlerNote, sizeof handlerNote, "; plain Qt's handler takes up to %.3f ms", plainHandler);
    figures[std::size(clicks)].note += handlerNote;

    // One character typed into 16 MB.
    Figure typing{"typing.16MB", "ms", 1.20};
    for (int i = 0; i < 5; ++i) {
        const auto [program, baseline] = runPair(i, {"type", "program", "16", "10"}, {"type", "baseline", "16", "10"});
        typing.program.push_back(program.fastest("type_character"));
        typing.baseline.push_back(baseline.fastest("type_character"));
    }
    figures.push_back(typing);

    // Notes on one line: opened by the program and by the plain program, and by the program with line
    // breaks; the program's CPU time and memory while idle after each opening of the single line. A pair
    // of 50 MB takes the best part of a minute, and the plain program takes more than twice as long as
    // the program, so a second pair runs only when the first leaves the verdict open.
    struct NoteSize {
        const char *mib;
        int fewestPairs, mostPairs;
    };
    int notePairs[2] = {};
    for (const NoteSize &size : {NoteSize{"5", 3, 3}, NoteSize{"50", 1, 2}}) {
        const char *mib = size.mib;
        const std::string name = std::string(mib) + "MB";
        Figure open{"open." + name + "_one_line", "ms", 1.20, "baseline: the plain program opening the same line"};
        Figure lines{"open." + name + "_one_line.vs_lines", "ms", 0, "baseline: the program, the same bytes with line breaks"};
        Figure cpu{"idle." + name + ".cpu", "%core", 1.00, "baseline: the limit of 2 %"};
        Figure swing{"idle." + name + ".rss_swing", "%", 1.00, "baseline: the limit of 5 %"};
        double resident = 0;
        for (int i = 0; i < size.mostPairs && (i < size.fewestPairs || open.undecided()); ++i) {
            const auto [program, baseline] = runPair(i, {"open", "program", mib, "single", "idle"}, {"open", "baseline", mib, "single"});
            const double single = program.fastest("open_note");
            open.program.push_back(single);
            open.baseline.push_back(baseline.fastest("open_note"));
            lines.program.push_back(single);
            lines.baseline.push_back(runProbe({"open", "program", mib, "lines"}).fastest("open_note"));
            for (double window : program.all("idle_cpu")) {
                cpu.program.push_back(window);
                cpu.baseline.push_back(2.0);
            }
            swing.program.push_back(program.fastest("idle_rss_swing"));
            swing.baseline.push_back(5.0);
            resident = std::max(resident, program.fastest("idle_rss"));
            ++notePairs[std::strcmp(mib, "5") == 0 ? 0 : 1];
        }
        swing.note += "; resident up to " + std::to_string(long(resident)) + " KiB";
        for (Figure *f : {&open, &lines, &cpu, &swing})
            figures.push_back(*f);
    }

    std::printf("%d pairs of click processes of %s rounds each, 5 typing pairs, %d pairs of 5 MB notes and %d of 50 MB\n",
                pairs, rounds.c_str(), notePairs[0], notePairs[1]);
    std::printf("%-28s %-6s %10s %10s %7s %15s %7s\n", "figure", "unit", "program", "baseline", "ratio", "spread", "target");
    for (const Figure &f : figures) {
        const Spread r = medianSpread(f.ratios());
        char spread[32], target[16] = "-";
        std::snprintf(spread, sizeof spread, "%.2f-%.2f", r.low, r.high);
        if (f.target > 0)
            std::snprintf(target, sizeof target, "%.2f", f.target);
        std::printf("%-28s %-6s %10.2f %10.2f %7.2f %15s %7s  %s\n", f.name.c_str(), f.unit, medianOf(f.program),
                    medianOf(f.baseline), medianOf(f.ratios()), spread, target, f.note.c_str());
    }
    for (const Figure &f : figures)
        printFigure(f.name.c_str(), f.unit, f.program, f.baseline, f.target);
    return 0;
}
