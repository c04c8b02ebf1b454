/*
 * Checks how scripts build, read and edit URIs: snippets construct one from nothing, from a whole
 * string or from a scheme and a path, and the text they return is compared. Further tests cover
 * argument lists that have to raise and hostile values passed to the members.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/krlb/hostile/HostileValues.h"

namespace kr::test {
namespace {

using URIBindingsTest = BindingsTest;

TEST_F(URIBindingsTest, ConstructorsSplitJoinAndEditAsTheirOverloadsSay) {
    // The extension is what follows the last dot, so 'dir.d/file.tar.gz' gives "gz", and a
    // trailing dot gives an empty string. An empty scheme makes a URI invalid even when it has a
    // path.
    expectResults({
        {"return URI():getURI()", "://"},
        {"local u = URI() return u.scheme .. '|' .. u.path .. '|' .. tostring(u:isValid())", "||false"},
        {"local u = URI('textures://ui/button.png') return u.scheme .. '|' .. u.path",
         "textures|ui/button.png"},
        {"return URI('textures://ui/button.png'):isValid()", "true"},
        // Without "://" nothing is taken.
        {"local u = URI('plain text') return u.scheme .. '|' .. u.path .. '|' .. tostring(u:isValid())",
         "||false"},
        {"return URI('a', 'b/c'):getURI()", "a://b/c"},
        {"local u = URI('a', 'b') u.path = 'x/y.z' return u:getURI()", "a://x/y.z"},
        {"local u = URI('a', 'b') u.scheme = 12 return u:getURI()", "12://b"},
        {"return URI('a', 'file.ab'):getExtension()", "ab"},
        {"return URI('a', 'dir.d/file.tar.gz'):getExtension()", "gz"},
        {"return URI('a', 'noextension'):getExtension()", ""},
        {"return URI('a', 'trailing.'):getExtension()", ""},
        {"return URI('', 'path'):isValid()", "false"},
    });
}

TEST_F(URIBindingsTest, ArgumentListsThatNoConstructorTakesRaise) {
    // Constructors do not turn numbers into strings, although assigning 12 to scheme does.
    for (const char* code : {"URI(5)", "URI({})", "URI('a', 5)", "URI('a', 'b', 'c')", "URI(nil)"}) {
        EXPECT_NE(run(code).find("no matching overloaded function"), std::string::npos) << code;
    }
}

TEST_F(URIBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    const HostileReport report = runHostileTable(L, {{"URI", "function() return URI('a', 'b.c') end", ""}});
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    // Guards against a pass in which hardly any member was tried.
    EXPECT_GE(report.members, 6);
    EXPECT_GT(report.mustRaise, 0);
}

}  // namespace
}  // namespace kr::test
