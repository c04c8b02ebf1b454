#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "krlb/ClassBinder.h"
#include "krlb/Signature.h"
#include "krlb/Wrap.h"
#include "tests/krlb/ScriptFixture.h"

namespace {

struct Gear {
    int teeth = 12;
    [[nodiscard]] int count() const { return teeth; }
    void mesh(Gear& /*other*/, const Gear* /*optional*/, float /*ratio*/) {}
};

struct Hub {};

std::string describe(const std::string& text) {
    return "string " + text;
}
std::string describeNumber(double /*n*/) {
    return "number";
}
std::string withTable(const krlb::Ref& table) {
    return table.isTable() ? "table" : "other";
}
std::string withCallback(const krlb::Function& f) {
    return f.empty() ? "none" : "function";
}
void takeShared(const std::shared_ptr<Gear>& /*gear*/) {}
Gear makeGear(int teeth) {
    return Gear{teeth};
}

int handWritten(lua_State* L) {
    lua_pushboolean(L, 1);
    return 1;
}
int declaredByHand(lua_State* L) {
    lua_pushboolean(L, 1);
    return 1;
}

using krlb::Parameter;
using Kind = Parameter::Kind;

class SignatureTest : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        const krlb::Scope root(krlb::globals(L));
        krlb::defineClass<Gear>(root, "Gear")
            .constructor(krlb::factory<&makeGear>)
            .method<&Gear::count>("count")
            .method<&Gear::mesh>("mesh")
            .property<&Gear::teeth>("teeth");
        (void)krlb::defineClass<Hub>(root, "Hub");
        using krlb::Fn;
        root.defStatic(
            "pick",
            krlb::overloads<Fn<&describeNumber>, Fn<&describe, krlb::Params<krlb::Exactly<std::string>>>>);
        root.defStatic("pickTable",
                       krlb::overloads<Fn<&withTable, krlb::Params<krlb::Table>>, Fn<&describeNumber>>);
        root.defStatic("callback", krlb::wrap<&withCallback>);
        root.defStatic("shared", krlb::wrap<&takeShared>);
        root.defStatic("handWritten", krlb::guard<&handWritten>);
        root.defStatic("declared", krlb::guard<&declaredByHand>);
        static const bool declared =
            krlb::declareSignature<Gear&, const std::string&>(krlb::guard<&declaredByHand>);
        (void)declared;
    }

    std::optional<krlb::Signature> signatureOfGlobal(const std::string& path) {
        EXPECT_EQ(run("probe = " + path), "");
        lua_getglobal(L, "probe");
        std::optional<krlb::Signature> found = krlb::signatureOf(L, -1);
        lua_pop(L, 1);
        return found;
    }
};

// What each wrapper records is what it tests: self first for methods, the class table left out of
// constructors, pointers taking nil, const member functions const views.
TEST_F(SignatureTest, BoundFunctionsRecordTheParametersTheirWrappersTest) {
    ASSERT_EQ(run("g = Gear(3)"), "");
    lua_getglobal(L, "g");
    lua_getmetatable(L, -1);
    lua_getfield(L, -1, "mesh");
    const std::optional<krlb::Signature> mesh = krlb::signatureOf(L, -1);
    lua_getfield(L, -2, "count");
    const std::optional<krlb::Signature> count = krlb::signatureOf(L, -1);
    lua_getfield(L, -3, "__modifiers");
    lua_getfield(L, -1, "teeth");
    const std::optional<krlb::Signature> setter = krlb::signatureOf(L, -1);
    lua_settop(L, 0);
    ASSERT_TRUE(mesh && count && setter);
    EXPECT_FALSE(mesh->dispatcher);
    ASSERT_EQ(mesh->candidates.size(), 1U);
    const std::vector<Parameter>& p = mesh->candidates[0].parameters;
    ASSERT_EQ(p.size(), 4U);
    EXPECT_EQ(mesh->candidates[0].first, 1);
    EXPECT_TRUE(p[0].kind == Kind::Object && p[0].className == "Gear" && !p[0].acceptsConst &&
                !p[0].acceptsNil);
    EXPECT_TRUE(p[1].kind == Kind::Object && !p[1].acceptsNil && !p[1].acceptsConst);
    EXPECT_TRUE(p[2].kind == Kind::Object && p[2].acceptsNil && p[2].acceptsConst);
    EXPECT_EQ(p[3].kind, Kind::Number);
    ASSERT_EQ(count->candidates[0].parameters.size(), 1U);
    EXPECT_TRUE(count->candidates[0].parameters[0].acceptsConst);
    ASSERT_EQ(setter->candidates[0].parameters.size(), 2U);
    EXPECT_EQ(setter->candidates[0].parameters[1].kind, Kind::Number);

    luaL_getmetatable(L, "class_Gear");
    lua_getfield(L, -1, "__call");
    const auto constructor = krlb::signatureOf(L, -1);
    lua_pop(L, 2);
    ASSERT_TRUE(constructor);
    EXPECT_EQ(constructor->candidates[0].first, 2);
    ASSERT_EQ(constructor->candidates[0].parameters.size(), 1U);
    EXPECT_EQ(constructor->candidates[0].parameters[0].kind, Kind::Number);

    const auto pick = signatureOfGlobal("pick");
    ASSERT_TRUE(pick);
    EXPECT_TRUE(pick->dispatcher);
    ASSERT_EQ(pick->candidates.size(), 2U);
    EXPECT_EQ(pick->candidates[1].parameters[0].kind, Kind::StrictString);
    EXPECT_EQ(signatureOfGlobal("pickTable")->candidates[0].parameters[0].kind, Kind::Table);
    EXPECT_EQ(signatureOfGlobal("callback")->candidates[0].parameters[0].kind, Kind::Function);
    const auto shared = signatureOfGlobal("shared");
    EXPECT_TRUE(shared->candidates[0].parameters[0].kind == Kind::Shared &&
                shared->candidates[0].parameters[0].acceptsNil);
    const auto casts = signatureOfGlobal("print");
    EXPECT_FALSE(casts) << "a function of the VM records nothing";
}

TEST_F(SignatureTest, HandWrittenFunctionsRecordOnlyWhatTheyDeclare) {
    EXPECT_FALSE(signatureOfGlobal("handWritten"));
    const auto declared = signatureOfGlobal("declared");
    ASSERT_TRUE(declared);
    ASSERT_EQ(declared->candidates[0].parameters.size(), 2U);
    EXPECT_EQ(declared->candidates[0].parameters[0].className, "Gear");
    EXPECT_EQ(declared->candidates[0].parameters[1].kind, Kind::String);
}

// A dispatcher's string candidate written Exactly<std::string> refuses numbers, which pass the number
// test; a Table candidate takes tables only.
TEST_F(SignatureTest, StrictStringsAndTablesInDispatch) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"pick(5)", "number"},           {"pick('5')", "number"},    {"pick('five')", "string five"},
        {"pickTable({})", "table"},      {"pickTable(3)", "number"}, {"callback(nil)", "none"},
        {"callback(print)", "function"},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(eval("return " + code), expected) << code;
    }
    EXPECT_EQ(run("pick(true)"), "test:1: no matching overloaded function for 'pick(boolean)'");
    EXPECT_EQ(run("pickTable('t')"), "test:1: no matching overloaded function for 'pickTable(string)'");
    EXPECT_EQ(run("callback({})"),
              "test:1: bad argument 1.000000 to 'callback' (function expected, got table)");
}

}  // namespace
