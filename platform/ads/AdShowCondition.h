#pragma once
// One condition of an ad's show conditions: whether the ad may be shown now, and what to remember
// when it was shown. The ads service tests and resets them on the main thread only.
//
// Times are whole seconds of the wall clock since the epoch as unsigned 32-bit numbers; every
// difference wraps, so a clock set back before a show lets the time gates pass.

#include <cstdint>
#include <functional>

namespace platform::ads {

class AdShowCondition {
public:
    virtual ~AdShowCondition() = default;
    [[nodiscard]] virtual bool passes() = 0;
    virtual void reset() = 0;

protected:
    AdShowCondition() = default;
    AdShowCondition(const AdShowCondition&) = default;
    AdShowCondition& operator=(const AdShowCondition&) = default;
};

// The wall clock's seconds, or what the source set below answers.
[[nodiscard]] std::uint32_t currentShowTime();
// Replaces the clock (an empty function restores the wall clock); tests walk time through it.
void setShowTimeSource(std::function<std::uint32_t()> source);

// The process-wide time of the last interstitial put on screen (0 at start), which every
// "global_time_gate" measures from.
void recordGlobalShowTime();
[[nodiscard]] std::uint32_t globalShowTime();
// Back to 0, as at the start of the process (tests).
void clearGlobalShowTime();

}  // namespace platform::ads
