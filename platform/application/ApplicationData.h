#pragma once
// The application's launch record: how often it was launched, when, and how long its last stay in
// the background lasted. Times are whole seconds of the system clock.
//
// File: "application/data" in the Documents folder, a binary record of 24 bytes (little-endian):
//   offset  0  uint32  format version, 1
//   offset  4  uint32  launch count
//   offset  8  uint64  seconds between the previous launch and the latest one
//   offset 16  uint64  time of the latest launch, seconds since 1970
// A file that is shorter or has another version is ignored (the record starts at zero) and is
// replaced at the next launch. The background times are not stored.

#include <cstdint>
#include <string>

#include "platform/serialization/binary/Encodable.h"

namespace platform::application {

class ApplicationData final : public serialization::Encodable {
public:
    // Loads the record file when there is one.
    ApplicationData();

    void encode(serialization::Encoder& encoder) const override;
    void decode(serialization::Decoder& decoder) override;

    // Writes the record file, making its folder when needed. Failures leave the old file.
    void save() const;

    // Counts a launch at `now` and saves the record. On the first launch (no previous launch time) the
    // time since the last launch is 0; a clock set back before the last launch also gives 0.
    void recordLaunch(std::uint64_t now);
    void recordEnterBackground(std::uint64_t now);
    // Measures the stay in the background that ends at `now`, when there was one.
    void recordEnterForeground(std::uint64_t now);

    [[nodiscard]] int getLaunchCount() const { return m_launch_count; }
    [[nodiscard]] std::uint64_t getTimeElapsedSinceLastLaunch() const {
        return m_time_elapsed_since_last_launch;
    }
    [[nodiscard]] std::uint64_t getTimeElapsedDuringLastBackground() const {
        return m_time_elapsed_during_last_background;
    }
    [[nodiscard]] std::uint64_t getLastLaunchTime() const { return m_last_launch_time; }

    // The record file's path in the current Documents folder.
    [[nodiscard]] static std::string getPath();
    // Whole seconds since 1970.
    [[nodiscard]] static std::uint64_t now();

private:
    std::uint64_t m_time_elapsed_during_last_background = 0;
    std::uint64_t m_background_start_time = 0;
    int m_launch_count = 0;
    std::uint64_t m_time_elapsed_since_last_launch = 0;
    std::uint64_t m_last_launch_time = 0;
};

}  // namespace platform::application
