// The wait for the application's first window, as the progress bar shows
// it: one poll every 100 ms, the bar 20 further every fifth poll but never
// past 10 below its end, and the wait given up after 600 polls.
#pragma once

#include <cstdint>

class WindowWait {
public:
    static constexpr int32_t kPollMilliseconds = 100;
    static constexpr int32_t kMaxPolls = 600;

    WindowWait(int32_t position, int32_t maximum) : position_(position), maximum_(maximum) {}

    // Counts one poll that found no application window. True when the bar
    // moves; position() is then where it goes.
    bool poll();
    // Decided by the count of polls alone.
    bool expired() const { return polls_ >= kMaxPolls; }

    int32_t polls() const { return polls_; }
    int32_t position() const { return position_; }

private:
    int32_t polls_ = 0;
    int32_t position_;
    int32_t maximum_;
};
