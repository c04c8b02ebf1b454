#include <string>

#include <gtest/gtest.h>

#include "engine/lua/ValueTypeBindings.h"
#include "engine/lua/bindings/TableReader.h"
#include "engine/math/Vector3.h"
#include "tests/krlb/ScriptFixture.h"

namespace kr::test {
namespace {

class TableReaderTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        engine::lua::registerValueTypeBindings(L);
    }
};

// A field is present when it is not nil, as the table's metamethods give it; a present field of
// another kind gives what the reader says instead.
TEST_F(TableReaderTest, FieldsAreReadAsScriptsReadThem) {
    ASSERT_EQ(run(R"(
        t = setmetatable({s = 'text', n = '2.5', b = false, v = v3f(1, 2, 3)},
                         {__index = function(_, k) if k == 'inherited' then return 'from above' end end})
        bad = setmetatable({}, {__index = function() error('refused') end})
    )"),
              "");
    lua_getglobal(L, "t");
    const engine::lua::TableReader t(L, -1);
    EXPECT_EQ(t.string("s"), "text");
    EXPECT_EQ(t.string("inherited"), "from above");
    EXPECT_EQ(t.string("n"), "2.5");
    EXPECT_EQ(t.string("b", "other"), "other");
    EXPECT_EQ(t.string("missing"), std::nullopt);
    EXPECT_EQ(t.number("n"), 2.5);
    EXPECT_EQ(t.number("s", -1.0), -1.0);
    EXPECT_EQ(t.boolean("b", true), false);
    EXPECT_EQ(t.boolean("s", true), true);
    EXPECT_EQ(t.exactly<Vector3<float>>("v", {}), Vector3<float>(1, 2, 3));
    EXPECT_EQ(t.exactly<Vector3<float>>("s", {9, 9, 9}), Vector3<float>(9, 9, 9));
    EXPECT_TRUE(t.has("inherited"));
    EXPECT_FALSE(t.has("missing"));
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), 0);

    lua_getglobal(L, "bad");
    const engine::lua::TableReader bad(L, -1);
    EXPECT_FALSE(bad.has("anything"));
    ASSERT_EQ(s_scriptErrors.size(), 1U);
    EXPECT_NE(s_scriptErrors[0].find("refused"), std::string::npos);
    lua_pop(L, 1);

    lua_pushnumber(L, 3);
    const engine::lua::TableReader none(L, -1);
    EXPECT_FALSE(none.has("s"));
    lua_pop(L, 1);
}

}  // namespace
}  // namespace kr::test
