#pragma once
// One machine-readable line per figure, beside each benchmark's own table, for bench/run_all.sh:
//   BENCH <figure> <unit> <value> <baseline> <ratio> <target> [<ratio low> <ratio high> <difference low> <pairs>]
// A figure without a target has "-" there. A figure measured in pairs (the program and its baseline next
// to each other, alternately) gives the median of the pairs' ratios and the spread around it: the range
// that holds the true median ratio with some 93 % confidence, from the pairs' order statistics (with
// eight pairs or fewer, the whole range of their ratios), and the low end of the same range for the
// pairs' differences (value - baseline). A figure without a spread gives its ratio alone.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

inline double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The smallest and the largest of the middle order statistics that hold the median of the population
// with at least 93 % confidence (both tails of Binomial(n, 1/2) together at most 7 %).
struct Spread {
    double low = 0, high = 0;
};

inline Spread medianSpread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const int n = int(v.size());
    // k: how many samples may be dropped at each end.
    int k = 0;
    double tail = std::ldexp(1.0, -n); // P(X <= 0)
    double term = tail;
    for (int i = 1; i < n / 2; ++i) {
        term = term * double(n - i + 1) / double(i); // C(n, i) / 2^n
        if (2 * (tail + term) > 0.07)
            break;
        tail += term;
        k = i;
    }
    return {v[size_t(k)], v[size_t(n - 1 - k)]};
}

inline void printFigure(const char *figure, const char *unit, double value, double baseline, double target = 0)
{
    char targetText[32] = "-";
    if (target > 0)
        std::snprintf(targetText, sizeof targetText, "%.2f", target);
    std::printf("BENCH %s %s %.6g %.6g %.4f %s\n", figure, unit, value, baseline, value / baseline, targetText);
}

// program[i] and baseline[i] were measured next to each other.
inline void printFigure(const char *figure, const char *unit, const std::vector<double> &program,
                        const std::vector<double> &baseline, double target = 0)
{
    std::vector<double> ratios, differences;
    for (size_t i = 0; i < program.size() && i < baseline.size(); ++i) {
        ratios.push_back(program[i] / baseline[i]);
        differences.push_back(program[i] - baseline[i]);
    }
    char targetText[32] = "-";
    if (target > 0)
        std::snprintf(targetText, sizeof targetText, "%.2f", target);
    const Spread r = medianSpread(ratios), d = medianSpread(differences);
    std::printf("BENCH %s %s %.6g %.6g %.4f %s %.4f %.4f %.6g %zu\n", figure, unit, medianOf(program), medianOf(baseline),
                medianOf(ratios), targetText, r.low, r.high, d.low, ratios.size());
}
