#pragma once
// Timing two ways of doing the same work side by side: the two run in turns, each going first every
// other iteration, so that both see the same machine load and neither always runs second.

#include <chrono>
#include <utility>

#include <benchmark/benchmark.h>

namespace kr::bench {

template <class F>
double timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    std::forward<F>(f)();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct AlternatingTimes {
    double first = 0;   // seconds spent in the first function over the whole run
    double second = 0;  // the same for the second
};

template <class First, class Second>
AlternatingTimes alternate(benchmark::State& state, First&& first, Second&& second) {
    AlternatingTimes times;
    bool firstLeads = true;
    for (auto _ : state) {
        if (firstLeads) {
            times.first += timed(first);
            times.second += timed(second);
        } else {
            times.second += timed(second);
            times.first += timed(first);
        }
        firstLeads = !firstLeads;
    }
    return times;
}

}  // namespace kr::bench
