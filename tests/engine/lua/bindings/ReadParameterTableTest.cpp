#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/lua/bindings/ReadParameterTable.h"
#include "tests/krlb/ScriptFixture.h"

namespace kr::test {
namespace {

using ReadParameterTableTest = ScriptFixture;

std::string describe(const engine::ResourceParameterValue& value) {
    switch (value.index()) {
        case 0:
            return "int " + std::to_string(std::get<std::int32_t>(value));
        case 1:
            return "float " + std::to_string(std::get<float>(value));
        case 3:
            return std::get<bool>(value) ? "bool true" : "bool false";
        case 8:
            return "string " + std::get<std::string>(value);
        default:
            return "other";
    }
}

// String keys only, each value as the alternative of its kind, in the order the VM's traversal
// gives (which the script reports with next()).
TEST_F(ReadParameterTableTest, StringKeysBecomeParametersOfTheirValuesKind) {
    ASSERT_EQ(run(R"(
        t = {[1] = 'x', a = true, b = '3', c = 'text', d = {}, e = 2.5, f = print, g = false, [2.5] = 1}
        order = {}
        for k in next, t do if type(k) == 'string' then order[#order + 1] = k end end
    )"),
              "");
    lua_getglobal(L, "t");
    const krlb::Ref table = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    engine::LoadOptions list;
    engine::lua::readParameterTable(table, list);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "bool true"},      {"b", "float 3.000000"}, {"c", "string text"}, {"d", "int 0"},
        {"e", "float 2.500000"}, {"f", "int 0"},          {"g", "bool false"}};
    lua_getglobal(L, "order");
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        lua_rawgeti(L, -1, static_cast<int>(i + 1));
        EXPECT_EQ(list[i].first, lua_tostring(L, -1)) << i;
        lua_pop(L, 1);
        const auto found = std::find_if(expected.begin(), expected.end(),
                                        [&](const auto& e) { return e.first == list[i].first; });
        ASSERT_NE(found, expected.end()) << list[i].first;
        EXPECT_EQ(describe(list[i].second), found->second) << list[i].first;
    }
    lua_pop(L, 1);

    // The example of a table with keys {1, "a", "b"}.
    ASSERT_EQ(run("u = {'x', a = true, b = '3'}"), "");
    lua_getglobal(L, "u");
    engine::LoadOptions small;
    engine::lua::readParameterTable(krlb::Ref::fromStack(L, -1), small);
    lua_pop(L, 1);
    ASSERT_EQ(small.size(), 2U);
    engine::lua::readParameterTable(krlb::Ref(), small);
    ASSERT_EQ(run("n = 5"), "");
    lua_getglobal(L, "n");
    engine::lua::readParameterTable(krlb::Ref::fromStack(L, -1), small);
    lua_pop(L, 1);
    EXPECT_EQ(small.size(), 2U) << "no table appends nothing";
}

}  // namespace
}  // namespace kr::test
