// Throughput measurement for a shared, noisy machine: every figure is the
// median of several rounds, and the rounds of different tasks are interleaved
// so that a burst of load elsewhere hits all of them alike.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct RateTask {
    int64_t BytesPerCall; // bytes the rate counts for one call
    std::function<void()> Call;
};

// Runs each task's call repeatedly for at least `minSeconds` (and at least
// once) per round, `rounds` times, and returns each task's median rate in
// MB/s (10^6 bytes per second), in the order of `tasks`.
std::vector<double> MedianRates(const std::vector<RateTask>& tasks, int rounds, double minSeconds);

// The median of the values; the mean of the middle two for an even count.
double Median(std::vector<double> values);
