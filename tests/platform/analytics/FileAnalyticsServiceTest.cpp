/*
 * Checks how analytics events are collected and written to a file, one JSON object per line.
 * Events are built with chained addParameter() calls and handed to a service that writes into a
 * temporary folder. The result is then read back as raw bytes and through Python's JSON parser, so
 * the format is judged by an independent reader.
 */
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/analytics/Event.h"
#include "platform/analytics/FileAnalyticsService.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

using platform::analytics::Event;
using platform::analytics::FileAnalyticsService;

// Binary mode keeps the bytes as they were written. A file that cannot be opened gives an empty
// string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FileAnalyticsServiceTest, AParameterKeepsItsFirstValueAndParametersGoInNameOrder) {
    Event event("e");
    (void)event.addParameter("level", "3").addParameter("b", "x").addParameter("level", "4");
    EXPECT_EQ(event.getParameters(), (std::map<std::string, std::string>{{"b", "x"}, {"level", "3"}}));
    // Without a service "analytics" in the process, sending changes nothing and reports nothing.
    event.send();
    EXPECT_EQ(event.getParameters().size(), 2u);
}

TEST(FileAnalyticsServiceTest, EachEventIsOneAsciiLineThatJsonReadsBack) {
    const TempDir dir;
    FileAnalyticsService service(dir.file("events.jsonl"));
    // The lengths are given because the value below starts with a zero byte, at which a plain C
    // string would end.
    Event odd(std::string("a\nb\xff", 4));
    (void)odd.addParameter("k\"", std::string("\0z", 2));
    service.logEvent(Event("plain"));
    service.logEvent(odd);
    // The service still exists here, so each event must have reached the file by the time
    // logEvent() returned.
    const std::string text = contents(dir.file("events.jsonl"));
    for (const char c : text) {
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << static_cast<int>(c);
    }
    // Python reads two lines; the byte that is not UTF-8 comes back as the replacement character.
    EXPECT_EQ(runPython("import json\nfor line in open(" + shellQuote(dir.file("events.jsonl")) +
                        ", encoding='ascii'):\n"
                        "    e = json.loads(line)\n"
                        "    print(ascii(e['name']), ascii(sorted(e['parameters'].items())))\n"),
              "'plain' []\n'a\\nb\\ufffd' [('k\"', '\\x00z')]\n");
}

TEST(FileAnalyticsServiceTest, AFileThatCannotBeWrittenLosesTheEventOnly) {
    const TempDir dir;
    FileAnalyticsService service(dir.file("missing/events.jsonl"));
    service.logEvent(Event("lost"));
    // The folder "missing" is not created for the event, and logEvent() returns normally.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing/events.jsonl")));
}

}  // namespace
}  // namespace kr::test
