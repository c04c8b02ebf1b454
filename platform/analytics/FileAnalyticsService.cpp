/*
 * Registers a factory for the analytics service and appends each event to a text file. The factory
 * settles the path once, from the data folder and a checked file name; each logged event then
 * opens that path, writes and closes it again, so no stream stays open between events.
 */
#include "platform/analytics/FileAnalyticsService.h"

#include <fstream>
#include <memory>

#include <json/value.h>
#include <json/writer.h>

#include "engine/core/dbg/Print.h"
#include "platform/analytics/Event.h"
#include "platform/filesystem/FileSystemiOS.h"
#include "platform/serialization/JsonObject.h"
#include "platform/services/core/ServiceRegistry.h"

namespace platform::analytics {

namespace {

// A slash would lead into another folder, and a zero byte would cut the path short wherever it is
// used as a C string: "a", zero, "b" would open "a".
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::unique_ptr<services::Service> createService(const services::ServiceMap& /*services*/,
                                                 services::FacetMap& /*facets*/,
                                                 const serialization::JsonObject* params) {
    std::string name = FileAnalyticsService::kDefaultFileName;
    if (params != nullptr && params->getString("file", name) && !isPlainFileName(name)) {
        dbg::print(
            "FileAnalyticsService::create - WARNING - the file name '%s' is no plain file name; events go to "
            "%s",
            name.c_str(), FileAnalyticsService::kDefaultFileName);
        name = FileAnalyticsService::kDefaultFileName;
    }
    const filesystem::FileSystemiOS fs;
    return std::make_unique<FileAnalyticsService>(fs.getDataPath() + "/" + name);
}

const services::ServiceFactoryRegistration kRegistration(AnalyticsService::kServiceName, &createService);

}  // namespace

std::string eventLine(const Event& event) {
    Json::Value line(Json::objectValue);
    line["name"] = event.getName();
    Json::Value parameters(Json::objectValue);
    for (const auto& [key, value] : event.getParameters()) {
        parameters[key] = value;
    }
    line["parameters"] = parameters;
    Json::StreamWriterBuilder builder;
    // An empty indentation puts the whole object on one line; line breaks inside values are
    // escaped, so one event is exactly one line.
    builder["indentation"] = "";
    // Only ASCII in the file: other characters as \u escapes, so that no byte sequence of a script can
    // make the line unreadable.
    builder["emitUTF8"] = false;
    return Json::writeString(builder, line);
}

void FileAnalyticsService::logEvent(const Event& event) {
    std::ofstream out(m_path, std::ios::binary | std::ios::app);
    if (out) {
        out << eventLine(event) << '\n';
        out.flush();
    }
    // Tested again after the flush, because the stream buffers and a full disk may show only then.
    // A failed open ends here too.
    if (!out) {
        dbg::print("FileAnalyticsService::logEvent - ERROR - cannot append the event '%s' to %s",
                   event.getName().c_str(), m_path.c_str());
    }
}

}  // namespace platform::analytics
