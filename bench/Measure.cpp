#include "bench/Measure.h"

#include <algorithm>
#include <chrono>

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

namespace {

double OneRound(const RateTask& task, double minSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int64_t calls = 0;
    std::chrono::duration<double> elapsed{};
    do {
        task.Call();
        ++calls;
        elapsed = Clock::now() - start;
    } while (elapsed.count() < minSeconds);
    const double seconds = std::max(elapsed.count(), 1e-9);
    return static_cast<double>(task.BytesPerCall) * static_cast<double>(calls) / seconds / 1e6;
}

} // namespace

std::vector<double> MedianRates(const std::vector<RateTask>& tasks, int rounds, double minSeconds) {
    std::vector<std::vector<double>> samples(tasks.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < tasks.size(); ++i)
            samples[i].push_back(OneRound(tasks[i], minSeconds));
    std::vector<double> medians;
    medians.reserve(tasks.size());
    for (auto& s : samples)
        medians.push_back(Median(std::move(s)));
    return medians;
}
