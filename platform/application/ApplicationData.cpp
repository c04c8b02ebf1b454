/*
 * Keeps the launch record in memory and in a small binary file. The constructor loads what is
 * there, recordLaunch updates the record and saves it, and the two background calls work as a pair
 * on members that are not saved. encode and decode must handle the fields in the same order and
 * widths, since the record carries no field names.
 */
#include "platform/application/ApplicationData.h"

#include <climits>
#include <vector>

#include <sys/time.h>

#include "platform/filesystem/FileSystemiOS.h"
#include "platform/serialization/binary/BinaryDecoder.h"
#include "platform/serialization/binary/BinaryEncoder.h"

namespace platform::application {

namespace {

constexpr std::uint32_t kFormatVersion = 1;
// The sum of what encode writes: 4 + 4 + 8 + 8. A new field changes this number and calls for a
// new version.
constexpr std::size_t kRecordSize = 24;

namespace fsys = platform::filesystem;

// Seconds from `earlier` to `later`; 0 when the clock was set back in between.
[[nodiscard]] std::uint64_t secondsBetween(std::uint64_t earlier, std::uint64_t later) {
    return later > earlier ? later - earlier : 0;
}

}  // namespace

ApplicationData::ApplicationData() {
    const fsys::FileSystemiOS fs;
    const std::string path = getPath();
    std::vector<std::uint8_t> bytes;
    if (!fs.exists(path) || fs.readFile(path, bytes) != fsys::ResultOk || bytes.size() < kRecordSize) {
        return;
    }
    serialization::BinaryDecoder decoder(bytes);
    ApplicationData::decode(decoder);
}

void ApplicationData::encode(serialization::Encoder& encoder) const {
    encoder.encodeUInt32(kFormatVersion);
    encoder.encodeUInt32(static_cast<std::uint32_t>(m_launch_count));
    encoder.encodeUInt64(m_time_elapsed_since_last_launch);
    encoder.encodeUInt64(m_last_launch_time);
}

void ApplicationData::decode(serialization::Decoder& decoder) {
    if (decoder.decodeUInt32() != kFormatVersion) {
        return;
    }
    const std::uint32_t launchCount = decoder.decodeUInt32();
    const std::uint64_t sinceLastLaunch = decoder.decodeUInt64();
    const std::uint64_t lastLaunch = decoder.decodeUInt64();
    // Members are set only after this test, so a failed read leaves the object as it was instead
    // of half filled.
    if (decoder.failed()) {
        return;
    }
    m_launch_count = static_cast<int>(launchCount);
    m_time_elapsed_since_last_launch = sinceLastLaunch;
    m_last_launch_time = lastLaunch;
}

void ApplicationData::save() const {
    serialization::BinaryEncoder encoder;
    encode(encoder);
    const fsys::FileSystemiOS fs;
    const std::string path = getPath();
    if (!fs.exists(path)) {
        static_cast<void>(fs.createDirectory(fsys::getParentPath(fs, path), false));
    }
    const std::vector<std::uint8_t>& bytes = encoder.getBuffer();
    static_cast<void>(fs.writeFile(path, bytes.data(), static_cast<unsigned>(bytes.size())));
}

void ApplicationData::recordLaunch(std::uint64_t now) {
    // Stops at the largest int, because overflowing a signed int is undefined.
    if (m_launch_count != INT_MAX) {
        m_launch_count += 1;
    }
    // Must run before the next line overwrites the old launch time. With 1000 stored, a launch at
    // 1600 gives 600 and one at 900 gives 0.
    m_time_elapsed_since_last_launch = m_last_launch_time == 0 ? 0 : secondsBetween(m_last_launch_time, now);
    m_last_launch_time = now;
    save();
}

void ApplicationData::recordEnterBackground(std::uint64_t now) {
    m_background_start_time = now;
}

void ApplicationData::recordEnterForeground(std::uint64_t now) {
    // Zero means that no background entry was recorded; the earlier result then stays.
    if (m_background_start_time != 0) {
        m_time_elapsed_during_last_background = secondsBetween(m_background_start_time, now);
    }
}

std::string ApplicationData::getPath() {
    const fsys::FileSystemiOS fs;
    return fsys::joinPath(fs, fs.getDocumentsPath(), fsys::joinPath(fs, "application", "data"));
}

std::uint64_t ApplicationData::now() {
    timeval time{};
    ::gettimeofday(&time, nullptr);
    // A negative time would turn into a huge unsigned number.
    return time.tv_sec > 0 ? static_cast<std::uint64_t>(time.tv_sec) : 0;
}

}  // namespace platform::application
