// The time a tool's run has taken, for its summary line.
#pragma once

#include <chrono>

namespace cli {

class Stopwatch {
public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start_).count();
    }

private:
    std::chrono::steady_clock::time_point Start_ = std::chrono::steady_clock::now();
};

} // namespace cli
