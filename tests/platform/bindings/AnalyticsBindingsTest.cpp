/*
 * Runs Lua scripts that build and send analytics events, then checks the log file they leave
 * behind. As in the ads tests, a script runs in a child process configured by a file under
 * bundle/serviceconfigs, here analytics.json. The parent reads the log through Python after the
 * child has finished, so it sees only what really reached the disk.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/bindings/PlatformScriptRun.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

TEST(AnalyticsScriptRun, DISABLED_Run) {
    PlatformChildHooks hooks;
    hooks.hostile = {{"AnalyticsEvent", "function() return AnalyticsEvent('e') end", ""}};
    hooks.hostileMembers = 3;
    runPlatformScriptChild(hooks);
}

// Must match the suite and name of the test above, by which the child process finds it.
const char* const kChild = "AnalyticsScriptRun.DISABLED_Run";

// The events of the log file as Python reads its lines: "name{key=value,...}" per line, in order.
std::string loggedEvents(const std::string& path) {
    // Python keeps the keys of an object in the order of the file, and they are not sorted here,
    // so the result shows the order in which they were written. The assert rejects a line with
    // other fields than the two expected.
    return runPython("import json\nout = []\nfor line in open(" + shellQuote(path) +
                     ", encoding='ascii'):\n"
                     "    e = json.loads(line)\n"
                     "    assert sorted(e) == ['name', 'parameters'], e\n"
                     "    p = e['parameters']\n"
                     "    out.append(e['name'] + '{' + ','.join(k + '=' + p[k] for k in p) + '}')\n"
                     "print(' '.join(out), end='')\n");
}

TEST(AnalyticsBindingsTest, AScriptLogsThreeEventsAndTheFileHoldsExactlyThem) {
    const TempDir dir;
    (void)dir.write(
        "bundle/serviceconfigs/analytics.json",
        R"({"services": [{"id": "analytics", "active": true, "dependencies": [], "params": {}}]})");
    const std::string script = R"(
local e = AnalyticsEvent('level_end')
out(e:add('level', 3) == e, e:add('time', '12') == e)
e:add('level', 4)
e:send()
AnalyticsEvent('start'):send()
AnalyticsEvent('z\"q\\u'):add('b', 'caf\195\169'):add('a', '\1'):send()
)";
    EXPECT_EQ(runPlatformScript(dir.path(), kChild, script), "true true");
    // Parameters in the order of their names; the number as its text; the first value kept; text
    // that JSON must escape read back unchanged.
    EXPECT_EQ(loggedEvents(dir.file("data/analytics_events.jsonl")),
              "level_end{level=3,time=12} start{} z\"q\\u{a=\x01,b=caf\xc3\xa9}");
}

TEST(AnalyticsBindingsTest, WithoutTheServiceSendDoesNothing) {
    const TempDir dir;
    (void)dir.write("bundle/serviceconfigs/analytics.json",
                    R"({"services": [{"id": "analytics", "active": false}]})");
    // The script must get past send() to print its word, so an inactive service raises no Lua
    // error.
    EXPECT_EQ(runPlatformScript(dir.path(), kChild, "AnalyticsEvent('a'):add('k', 'v'):send() out('sent')"),
              "sent");
    EXPECT_FALSE(std::filesystem::exists(dir.file("data/analytics_events.jsonl")));
}

TEST(AnalyticsBindingsTest, AFileNameThatLeavesTheDataFolderIsRefused) {
    const TempDir dir;
    (void)dir.write(
        "bundle/serviceconfigs/analytics.json",
        R"({"services": [{"id": "analytics", "active": true, "dependencies": [], "params": {"file": "../out.jsonl"}}]})");
    EXPECT_EQ(runPlatformScript(dir.path(), kChild, "AnalyticsEvent('a'):send() out('sent')"), "sent");
    // From the data folder the configured name would lead to this path, one level up. The service
    // still starts and logs under its usual name inside the folder.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.jsonl")));
    EXPECT_EQ(loggedEvents(dir.file("data/analytics_events.jsonl")), "a{}");
}

TEST(AnalyticsBindingsTest, TheHostileValueTableCrashesNothing) {
    const TempDir dir;
    EXPECT_EQ(runPlatformScript(dir.path(), kChild, "out(hostile())", true), "none");
}

}  // namespace
}  // namespace kr::test
