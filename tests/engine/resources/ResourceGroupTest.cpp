/*
 * Checks how a resource group decides by two regular expressions, one for the scheme and one for
 * the path, whether a URI belongs to it, and how it keeps its members. Patterns are compiled when
 * the group is made; one that fails prints a message and from then on restricts nothing. Members
 * are weak references, so listing a resource does not keep it alive.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/resources/Resource.h"
#include "engine/resources/ResourceGroup.h"

namespace {

using engine::ResourceGroup;
using engine::URI;

TEST(ResourceGroup, MatchesTheWholeSchemeAndPath) {
    struct Case {
        const char* scheme;
        const char* path;
        const char* uri;
        bool matches;
    };
    // Each pattern has to cover its whole part of the URI: ui does not match ui/button.png, and a
    // trailing .bak defeats .*\.png. A failed scheme pattern also switches off the path check,
    // while a failed path pattern still leaves the scheme to decide.
    const std::vector<Case> cases = {
        {"assets", "", "assets://any/thing.png", true},
        {"assets", "", "assetsx://a.png", false},
        {"assets", "", "xassets://a.png", false},
        {"assets|scripts", "", "scripts://a.lua", true},
        {"assets", "ui/.*\\.png", "assets://ui/button.png", true},
        {"assets", "ui/.*\\.png", "assets://ui/button.png.bak", false},
        {"assets", "ui", "assets://ui/button.png", false},
        {"assets", "ui/.*", "scripts://ui/button.png", false},
        {"(", "ui", "anything://else", true},        // a scheme pattern that failed matches everything
        {"assets", "(", "assets://anything", true},  // so does a path pattern that failed
        {"assets", "(", "other://anything", false},
        {"a.*", ".*", std::string("assets://a\0b", 12).c_str(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + c.path + " " + c.uri);
        ResourceGroup group(c.scheme, c.path);
        EXPECT_EQ(group.matches(URI(c.uri)), c.matches);
    }
    // A path holding a zero byte never matches as a whole.
    ResourceGroup group("assets", ".*");
    EXPECT_FALSE(group.matches(URI("assets", std::string("a\0b", 3))));
}

TEST(ResourceGroup, ReportsPatternsThatDoNotCompile) {
    // The capture must exist before the groups, as the messages are printed by their constructors.
    dbg::PrintCapture capture;
    const ResourceGroup scheme("[");
    EXPECT_TRUE(capture.contains("ResourceGroup::ResourceGroup(scheme_regex) - error compiling regex: '"));
    EXPECT_EQ(capture.messages().size(), 1U);
    // The pattern text is kept as given even though it did not compile.
    EXPECT_EQ(scheme.getSchemePattern(), "[");
    EXPECT_EQ(scheme.getPathPattern(), "");
    capture.clear();
    const ResourceGroup path("assets", "(?:");
    EXPECT_TRUE(capture.contains("ResourceGroup::ResourceGroup(scheme_path) - error compiling regex: '"));
    EXPECT_EQ(capture.messages().size(), 1U);
    capture.clear();
    const ResourceGroup fine("assets", "");
    EXPECT_TRUE(capture.messages().empty());
}

TEST(ResourceGroup, ListsMembersWeaklyAndTwiceWhenAddedTwice) {
    ResourceGroup group("assets");
    auto resource = std::make_shared<engine::Resource>();
    group.addResource(resource);
    group.addResource(resource);
    ASSERT_EQ(group.getMembers().size(), 2U);
    resource.reset();
    // The expired entry stays in the list, so readers of getMembers must expect weak references
    // that no longer lock.
    EXPECT_EQ(group.getMembers().size(), 2U);
    EXPECT_TRUE(group.getMembers()[0].expired());
}

}  // namespace
