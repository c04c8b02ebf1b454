/*
 * Passes a script from a test to a second process of the same program and picks its answers out of
 * the printed text. The parent puts the folder and the script into environment variables on a
 * shell command line, runs it and keeps the marked lines. The child reads the variables, sets the
 * folder paths before the services start, fills a Lua state with bindings and helpers, and runs
 * the script. The test's hooks reach the Lua helpers through a file-wide pointer.
 */
#include "tests/platform/bindings/PlatformScriptRun.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/localization/lstring.h"
#include "engine/lua/bindings/LStringBindings.h"
#include "krlb/Krlb.h"
#include "platform/bindings/PlatformBindings.h"
#include "platform/filesystem/FileSystemiOS.h"
#include "platform/services/ServiceManager.h"
#include "tests/support/Python.h"

namespace kr::test {

namespace {

// Borrowed from the caller of runPlatformScriptChild(), so the hooks must outlive the script run.
// hostile() uses it unchecked and is registered only after it is set.
const PlatformChildHooks* g_hooks = nullptr;

int hostile(lua_State* L) {
    const HostileReport report = runHostileTable(L, g_hooks->hostile);
    std::string text;
    for (const std::string& failure : report.failures) {
        text += (text.empty() ? "" : "; ") + failure;
    }
    // Too few members count as a failure even when none was reported: 12 reached of 20 wanted
    // gives " (only 12 members called)" instead of "none".
    if (report.members < g_hooks->hostileMembers) {
        text += " (only " + std::to_string(report.members) + " members called)";
    }
    lua_pushstring(L, text.empty() ? "none" : text.c_str());
    return 1;
}

// The UTF-8 text of an lstring, for the scripts' checks.
int text(lua_State* L) {
    const std::string utf8 = krlb::check<const engine::localization::lstring&>(L, 1).toUtf8String();
    // Passing the length keeps zero bytes inside the text.
    lua_pushlstring(L, utf8.data(), utf8.size());
    return 1;
}

int noPump(lua_State* /*L*/) {
    return 0;
}

}  // namespace

void runPlatformScriptChild(const PlatformChildHooks& hooks) {
    using platform::filesystem::FileSystemiOS;
    g_hooks = &hooks;
    const char* const root = std::getenv("KR_PLATFORM_ROOT");
    const char* const script = std::getenv("KR_PLATFORM_SCRIPT");
    // Stops a run of the disabled test that was started without the parent's variables.
    ASSERT_TRUE(root != nullptr && script != nullptr);
    std::filesystem::create_directories(std::string(root) + "/data/Documents");
    FileSystemiOS::setBundlePath(std::string(root) + "/bundle");
    FileSystemiOS::setDataPath(std::string(root) + "/data");
    // The documents lie inside the data folder, so a test that removes the data folder clears
    // both.
    FileSystemiOS::setDocumentsPath(std::string(root) + "/data/Documents");
    FileSystemiOS::setCachesPath(std::string(root) + "/caches");
    platform::services::ServiceManager::instance().startup();
    lua_State* const L = luaL_newstate();
    luaL_openlibs(L);
    engine::lua::registerLStringBindings(L);
    platform::bindings::registerBindings(L);
    lua_register(L, "text", &text);
    lua_register(L, "pump", hooks.pump != nullptr ? hooks.pump : &noPump);
    // These come after text and pump, so a test's function of the same name replaces the helper.
    for (const auto& [name, function] : hooks.functions) {
        lua_register(L, name, function);
    }
    // Being set is what counts, whatever the value, so the parent leaves the variable out when it
    // is not wanted.
    if (std::getenv("KR_PLATFORM_HOSTILE") != nullptr) {
        lua_register(L, "hostile", &hostile);
    }
    // Counting with select('#') prints nil arguments too, even at the end. The inner parentheses
    // keep only the first of the values that select() returns. The flush gets a line out before a
    // later crash could lose it.
    ASSERT_EQ(
        luaL_dostring(L,
                      "function out(...) local t = {} for i = 1, select('#', ...) do "
                      "t[#t + 1] = tostring((select(i, ...))) end io.write('OUT:', table.concat(t, ' '), "
                      "'\\n') io.flush() end"),
        0);
    // A script error is recorded without leaving the function, so the state is still closed. The
    // child then exits with a failure, and the parent shows its output.
    if (luaL_dostring(L, script) != 0) {
        ADD_FAILURE() << lua_tostring(L, -1);
    }
    lua_close(L);
}

std::string runPlatformScript(const std::string& root, const std::string& childTest,
                              const std::string& script, bool withHostile, std::string* output) {
    // The buffer starts as zeros and one byte is held back, because readlink() does not terminate
    // the path.
    std::array<char, 4096> self{};
    EXPECT_GT(readlink("/proc/self/exe", self.data(), self.size() - 1), 0);
    const auto result = runCommand(
        std::string(withHostile ? "KR_PLATFORM_HOSTILE=1 " : "") + "KR_PLATFORM_ROOT=" + shellQuote(root) +
        " KR_PLATFORM_SCRIPT=" + shellQuote(script) + " " + shellQuote(self.data()) +
        " --gtest_also_run_disabled_tests --gtest_filter=" + childTest);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    if (output != nullptr) {
        *output = result.output;
    }
    std::istringstream lines(result.output);
    std::string line;
    std::string joined;
    while (std::getline(lines, line)) {
        // Only lines that start with the mark are kept: "OUT:a b", a log line and "OUT:c" give "a
        // b|c".
        if (line.rfind("OUT:", 0) == 0) {
            joined += (joined.empty() ? "" : "|") + line.substr(4);
        }
    }
    return joined;
}

}  // namespace kr::test
