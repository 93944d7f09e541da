/*
 * Counts each poll and steps the bar, clamped below its end.
 */
#include "WindowWait.h"

bool WindowWait::poll() {
    ++polls_;
    if (polls_ % 5 != 0) return false;
    position_ += 20;
    if (position_ > maximum_ - 10) position_ = maximum_ - 10;
    return true;
}
