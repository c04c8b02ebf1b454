#pragma once
// The service "analytics" of this build: no event leaves the device. Each event is appended to a file
// of the program's data folder as one line of JSON, {"name": ..., "parameters": {...}}, so that a user
// can read what would have been sent.
//
// Service parameters: "file", the file's name in the data folder ("analytics_events.jsonl" by
// default; a name that is not a plain file name falls back to the default, so a configuration cannot
// point the log outside the folder).

#include <string>

#include "platform/analytics/AnalyticsService.h"

namespace platform::analytics {

class FileAnalyticsService final : public AnalyticsService {
public:
    static constexpr const char* kDefaultFileName = "analytics_events.jsonl";

    explicit FileAnalyticsService(std::string path) : m_path(std::move(path)) {}

    // A file that cannot be opened or written loses the event and says so.
    void logEvent(const Event& event) override;

    [[nodiscard]] const std::string& getPath() const { return m_path; }

private:
    std::string m_path;
};

// The event as its line of JSON, without the line's end.
[[nodiscard]] std::string eventLine(const Event& event);

}  // namespace platform::analytics
