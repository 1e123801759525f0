// Wall-clock timing shared by the benches.
#pragma once
#include <algorithm>
#include <chrono>
#include <vector>

// Milliseconds on the steady clock, from an arbitrary start.
inline double NowMs() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// The median of the values (the mean of the middle two for an even count).
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
