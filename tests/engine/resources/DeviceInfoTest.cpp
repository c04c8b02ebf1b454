/*
 * Checks the key-value store behind DeviceInfo from three sides: typed lookups in C++, the keys a
 * new object already carries, and the Lua values made by query. Values go in through set under a
 * string key and come out only through a lookup of the matching type, so most checks pair a key
 * with the one lookup that answers. Stored getters and the composed version texts are worked out
 * at the time of reading. Subscribers to the install event write to the table while a DeviceInfo
 * is being constructed. That event and the g_seen log are shared between objects, so the test that
 * uses them subscribes, constructs, unsubscribes and clears in a fixed order.
 */
#include <any>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/core/BuildVersion.h"
#include "engine/lua/LuaState.h"
#include "engine/resources/DeviceInfo.h"
#include "engine/resources/RendererDebugLabelAPI.h"
#include "krlb/Ref.h"

namespace {

using engine::DeviceInfo;
// Getter<T> is a stored type of its own: a key holding Getter<int> holds a callable, not an int,
// and a lookup has to look for both.
template <class T>
using Getter = DeviceInfo::Getter<T>;
using Strings = std::vector<std::string>;

// Which typed lookups answer for a key, and with what.
struct Reads {
    // Fields left out of a row stay nullopt, so a row names just the lookup that should answer. An
    // expected false is still an answer: {.boolean = false} differs from an empty row.
    std::optional<std::string> string;
    std::optional<int> integer;
    std::optional<bool> boolean;
    std::optional<float> number;
    std::optional<Vector2<int>> vector;
    std::optional<Strings> strings;
};

// Runs each key through the whole set of lookups, not just the fitting one, so a silent
// conversion, such as an int read as a bool or a float, fails here.
TEST(DeviceInfo, EachLookupReadsOnlyItsOwnType) {
    DeviceInfo info;
    int calls = 0;
    info.set("t.int", 3);
    info.set("t.float", 1.5F);
    info.set("t.bool", true);
    info.set("t.string", std::string("text"));
    info.set("t.vector", Vector2<int>(4, 5));
    info.set("t.strings", Strings{"de", "en"});
    // Counts its own runs. In the loop getString asks for this key before getInt does, so the
    // expected 1 also shows that a lookup of the wrong type did not run the getter.
    info.set("t.int_getter", Getter<int>([&calls] { return ++calls; }));
    info.set("t.bool_getter", Getter<bool>([] { return false; }));
    info.set("t.string_getter", Getter<std::string>([] { return std::string("computed"); }));
    info.set("t.vector_getter", Getter<Vector2<int>>([] { return Vector2<int>(-1, 2); }));
    info.set("t.float_getter", Getter<float>([] { return 2.5F; }));
    info.set("t.empty_getter", Getter<int>());
    // 1.5 without the F is a double and a literal is not a std::string. Neither is converted, so
    // callers must store exactly the type they mean to read.
    info.set("t.double", 1.5);
    info.set("t.char_pointer", "text");

    struct Case {
        const char* key;
        Reads reads;
    };
    const std::vector<Case> cases = {
        {"t.int", {.integer = 3}},
        {"t.float", {.number = 1.5F}},
        {"t.bool", {.boolean = true}},
        {"t.string", {.string = "text"}},
        {"t.vector", {.vector = Vector2<int>(4, 5)}},
        {"t.strings", {.strings = Strings{"de", "en"}}},
        {"t.int_getter", {.integer = 1}},
        {"t.bool_getter", {.boolean = false}},
        {"t.string_getter", {.string = "computed"}},
        {"t.vector_getter", {.vector = Vector2<int>(-1, 2)}},
        // Floats are read only as stored values; an empty getter reads as nothing rather than throwing.
        {"t.float_getter", {}},
        {"t.empty_getter", {}},
        {"t.double", {}},
        {"t.char_pointer", {}},
        {"t.missing", {}},
    };
    for (const Case& c : cases) {
        // Without this reset the value expected from t.int_getter would depend on how often
        // earlier rows had run it.
        calls = 0;
        EXPECT_EQ(info.getString(c.key), c.reads.string) << c.key;
        EXPECT_EQ(info.getInt(c.key), c.reads.integer) << c.key;
        EXPECT_EQ(info.getBool(c.key), c.reads.boolean) << c.key;
        EXPECT_EQ(info.getFloat(c.key), c.reads.number) << c.key;
        EXPECT_EQ(info.getVector2i(c.key), c.reads.vector) << c.key;
        EXPECT_EQ(info.getStringVector(c.key), c.reads.strings) << c.key;
        // is() folds "no boolean here" into false. Of these keys only t.bool gives true;
        // t.bool_getter and t.int both give false, for different reasons.
        EXPECT_EQ(info.is(c.key), c.reads.boolean.value_or(false)) << c.key;
        // has() looks at presence alone: t.double and t.empty_getter exist although no typed
        // lookup can read them.
        EXPECT_EQ(info.has(c.key), std::string(c.key) != "t.missing") << c.key;
    }
    // A getter runs at every read.
    calls = 0;
    EXPECT_EQ(info.getInt("t.int_getter"), 1);
    EXPECT_EQ(info.getInt("t.int_getter"), 2);

    // Setting an existing key replaces the type along with the value, so the lookup that used to
    // answer 3 now finds nothing.
    info.set("t.int", std::string("replaced"));
    EXPECT_EQ(info.getInt("t.int"), std::nullopt);
    EXPECT_EQ(info.getString("t.int"), "replaced");
    info.erase("t.int");
    EXPECT_FALSE(info.has("t.int"));
}

// Types without a named lookup go through get<T>, which follows the same rule: exact type or
// nullopt.
TEST(DeviceInfo, ARecordIsReadAsItself) {
    DeviceInfo info;
    EXPECT_EQ(info.get<engine::RendererDebugLabelAPI>("opengl.debug_label_api"), std::nullopt);
    // A static local can be changed by a lambda without capturing it, which keeps the lambdas
    // below convertible to plain function pointers.
    static int pushes = 0;
    const engine::RendererDebugLabelAPI api([](int, const char*) { ++pushes; }, [] {},
                                            [](int, const char*) {});
    info.set("opengl.debug_label_api", api);
    const auto read = info.get<engine::RendererDebugLabelAPI>("opengl.debug_label_api");
    ASSERT_TRUE(read.has_value());
    // The call goes through the value read back, not through api, so a count of 1 shows that the
    // callable itself survived storage.
    read->push_group_marker(0, "frame");
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(info.getBool("opengl.debug_label_api"), std::nullopt);

    // The record a renderer starts from labels nothing and may be called.
    const engine::RendererDebugLabelAPI quiet;
    quiet.push_group_marker(4, "pass");
    quiet.pop_group_marker();
    quiet.insert_event_marker(0, "event");
}

// Nothing is set here: what these lookups find was put there by the constructor.
TEST(DeviceInfo, BuildKeysAndTheInstalledBuildFacts) {
    const DeviceInfo info;
    EXPECT_EQ(info.getString("application.name"), "<unknown application>");
    EXPECT_EQ(info.getString("application.version"), "<unknown version>");
    EXPECT_EQ(info.getString("application.build_configuration"), "full-release");

    // The build record replaced the changeset placeholder with the revision its text names.
    const std::string text = engine::BuildVersion::versionText();
    EXPECT_EQ(info.getString("application.__version_cpp"), text);
    EXPECT_EQ(info.getString("application.detailed_version_info"), text);
    const std::size_t revision = text.find("Revision: ");
    ASSERT_NE(revision, std::string::npos);
    // "Revision: " is 10 characters long. Found at 5 with the line ending at 21, the revision
    // starts at 15 and is 21 - 5 - 10 = 6 characters. Without a newline the count is huge and
    // substr stops at the end of the text.
    const std::string firstRevision = text.substr(revision + 10, text.find('\n', revision) - revision - 10);
    EXPECT_EQ(info.getString("application.hg_changeset"), firstRevision);
    // The changeset is text even if it should consist of digits.
    EXPECT_EQ(info.getInt("application.hg_changeset"), std::nullopt);

    // The asset build's settings, each of exactly its type.
    EXPECT_EQ(info.getString("archon.build.product_name"), "Kindlewright");
    EXPECT_EQ(info.getString("archon.build.product_version"), "1.1.2");
    EXPECT_EQ(info.getString("archon.build.project_config"), "ios");
    EXPECT_EQ(info.getString("archon.build.default_language"), "en");
    EXPECT_EQ(info.getStringVector("archon.build.supported_languages"),
              (Strings{"de", "en", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh-Hans", "zh-Hant"}));
    // A list is not joined into one string for a caller who asks for a string.
    EXPECT_EQ(info.getString("archon.build.supported_languages"), std::nullopt);
    EXPECT_EQ(info.getStringVector("archon.build.supported_subconfigs"),
              (Strings{"low-quality", "high-quality", "high-quality-4x3"}));
    // The full type has to be spelled out, since a near match would read as missing. Presence and
    // emptiness are checked apart: the key exists and its list has no entries.
    const auto endpoints =
        info.get<std::vector<std::pair<std::string, std::string>>>("archon.build.filesync.endpoints");
    ASSERT_TRUE(endpoints.has_value());
    EXPECT_TRUE(endpoints->empty());
}

// full_version joins version, changeset, platform type and build configuration with slashes. It is
// rebuilt at each read, so a later set or erase of a part shows without any refresh.
TEST(DeviceInfo, VersionTextsFollowTheirKeysAtEachRead) {
    DeviceInfo info;
    info.set("platform.type", std::string("ios"));
    // The changeset differs from build to build, so the expected text is put together from the
    // value read.
    const std::string changeset = *info.getString("application.hg_changeset");
    EXPECT_EQ(info.getString("application.full_version"),
              "<unknown version>/" + changeset + "/ios/full-release");

    // The value is a std::any, so one table can hold strings, an int and a getter. set stores what
    // the any contains, as the string rows show by being readable.
    struct Case {
        const char* key;
        std::any value;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"application.version", std::string("1.0.3"), "1.0.3/abc/ios/full-release"},
        {"application.hg_changeset", std::string("abc"), "1.0.3/abc/ios/full-release"},
        {"platform.type", std::string("linux"), "1.0.3/abc/linux/full-release"},
        {"application.build_configuration", std::string("debug"), "1.0.3/abc/linux/debug"},
        // A part that is not a string is left empty in its place.
        {"platform.type", 7, "1.0.3/abc//debug"},
        {"application.version", Getter<std::string>([] { return std::string("2.0"); }), "2.0/abc//debug"},
    };
    // Both parts are set before the loop because the first row already expects "abc". From there
    // the rows build on each other: "linux" from the third is still there in the fourth, so their
    // order matters.
    info.set("application.version", std::string("1.0.3"));
    info.set("application.hg_changeset", std::string("abc"));
    for (const Case& c : cases) {
        info.set(c.key, c.value);
        EXPECT_EQ(info.getString("application.full_version"), c.expected) << c.key;
    }
    // An erased part is left empty like one of the wrong type, and the slashes stay. Platform type
    // still holds 7, hence the two slashes in a row.
    info.erase("application.version");
    EXPECT_EQ(info.getString("application.full_version"), "/abc//debug");

    // detailed_version_info mirrors this key. When the source is not a string or is gone, the
    // result is an empty string rather than nullopt.
    info.set("application.__version_cpp", 12);
    EXPECT_EQ(info.getString("application.detailed_version_info"), "");
    info.erase("application.__version_cpp");
    EXPECT_EQ(info.getString("application.detailed_version_info"), "");
}

// Log shared by the callback and its test, because the callback is a plain function and can
// capture nothing. Clear it before constructing the object to be observed.
std::vector<std::string> g_seen;

// The text behind userData serves twice, as the entry in the log and as the value written, so the
// log tells who ran and the table tells who ran last.
void recordAndReplace(void* userData, DeviceInfo::PropertyTable* table) {
    g_seen.push_back(static_cast<const char*>(userData));
    // The base keys exist before any subscriber runs.
    if (const auto* name = std::any_cast<std::string>(table->find("application.name"))) {
        g_seen.push_back(*name);
    }
    (*table)["application.build_configuration"] = std::string(static_cast<const char*>(userData));
}

TEST(DeviceInfo, SubscribersFillTheTableInTheirOrder) {
    auto& event = DeviceInfo::getOnInstallInfoEvent();
    EXPECT_EQ(event.name(), "DeviceInfo::getOnInstallInfoEvent");
    EXPECT_EQ(event.description(), "Called when additional device info should be installed");
    // userData is a void*, which does not accept a const literal, hence the arrays. Their
    // addresses also tell the two subscriptions of the same function apart.
    char first[] = "first";
    char second[] = "second";
    event.subscribe(&recordAndReplace, first);
    event.subscribe(&recordAndReplace, second);
    g_seen.clear();
    const DeviceInfo info;
    // The event outlives this test, while the arrays do not. Leaving either subscription in place
    // would let a later DeviceInfo call back with a dangling pointer.
    event.unsubscribe(&recordAndReplace, first);
    event.unsubscribe(&recordAndReplace, second);

    EXPECT_EQ(g_seen, (Strings{"first", "<unknown application>", "second", "<unknown application>"}));
    EXPECT_EQ(info.getString("application.build_configuration"), "second");
    g_seen.clear();
    // Constructed after both were removed, so it logs nothing and has the default configuration:
    // what subscribers wrote went into that one object's table.
    const DeviceInfo later;
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(later.getString("application.build_configuration"), "full-release");
}

// query turns a stored value, or the result of its getter, into a Lua value. Types it has no
// script form for give an empty reference, just as a missing key does.
TEST(DeviceInfo, QueryMakesScriptValues) {
    const auto state = engine::lua::LuaState::create();
    ASSERT_TRUE(state->initialize(true));
    lua_State* L = state->state();

    DeviceInfo info;
    info.set("q.bool", true);
    info.set("q.int", 42);
    // 0.25 is exact in binary, so widening the float to a Lua number adds no stray digits to the
    // text.
    info.set("q.float", 0.25F);
    info.set("q.string", std::string("lan"));
    info.set("q.vector", Vector2<int>(640, 960));
    info.set("q.bool_getter", Getter<bool>([] { return false; }));
    info.set("q.int_getter", Getter<int>([] { return -3; }));
    info.set("q.string_getter", Getter<std::string>([] { return std::string("wwan"); }));
    info.set("q.vector_getter", Getter<Vector2<int>>([] { return Vector2<int>(1, 2); }));
    info.set("q.strings", Strings{"en"});
    info.set("q.float_getter", Getter<float>([] { return 1.0F; }));
    info.set("q.record", engine::RendererDebugLabelAPI());

    struct Case {
        const char* key;
        int type;           // LUA_TNONE for an empty reference
        const char* shown;  // tostring of the value
    };
    const std::vector<Case> cases = {
        {"q.bool", LUA_TBOOLEAN, "true"},
        {"q.int", LUA_TNUMBER, "42"},
        {"q.float", LUA_TNUMBER, "0.25"},
        {"q.string", LUA_TSTRING, "lan"},
        {"q.vector", LUA_TUSERDATA, "v2i(640, 960)"},
        {"q.bool_getter", LUA_TBOOLEAN, "false"},
        {"q.int_getter", LUA_TNUMBER, "-3"},
        {"q.string_getter", LUA_TSTRING, "wwan"},
        {"q.vector_getter", LUA_TUSERDATA, "v2i(1, 2)"},
        {"q.strings", LUA_TNONE, ""},
        {"q.float_getter", LUA_TNONE, ""},
        {"q.record", LUA_TNONE, ""},
        {"q.missing", LUA_TNONE, ""},
    };
    // The loop must leave the stack as it found it. A slot leaked by query or by the checks would
    // add up over the rows and show at the end.
    const int top = lua_gettop(L);
    for (const Case& c : cases) {
        const krlb::Ref value = info.query(L, c.key);
        EXPECT_EQ(value.type(), c.type) << c.key;
        if (c.type == LUA_TNONE) {
            EXPECT_TRUE(value.empty()) << c.key;
            continue;
        }
        // Lua's own tostring lets numbers, booleans and the vector userdata be compared as text.
        // pcall takes the function and its one argument off the stack and leaves one result, which
        // the pop below removes.
        lua_getglobal(L, "tostring");
        value.push(L);
        ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0) << c.key;
        EXPECT_STREQ(lua_tostring(L, -1), c.shown) << c.key;
        lua_pop(L, 1);
    }
    EXPECT_EQ(lua_gettop(L), top);
}

}  // namespace
