/*
 * Checks how a URI is taken apart, put together, compared and hashed. Parsing cuts the text once,
 * at the first "://", and the two parts are then kept byte for byte, with no trimming, decoding or
 * change of case. Comparison and hashing work on the parts, not on the joined text, so where the
 * cut falls matters. Equal URIs must also hash equally for the unordered set to merge them.
 */
#include <map>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "engine/core/MurmurHash3.h"
#include "engine/core/URI.h"

namespace {

using engine::URI;

// A URI is valid only if both parts are non-empty. Text without a separator is dropped altogether,
// which is why its getURI gives just "://".
TEST(URI, ParsesAtTheFirstSeparator) {
    const struct {
        const char* text;
        const char* scheme;
        const char* path;
        bool valid;
    } cases[] = {
        {"engine://shader/es20/default.vert", "engine", "shader/es20/default.vert", true},
        {"a://b://c", "a", "b://c", true},
        {"no separator", "", "", false},
        {"://path", "", "path", false},
        {"scheme://", "scheme", "", false},
        {" Assets:// x.png ", " Assets", " x.png ", true},
        {"x://%20", "x", "%20", true},
        {"", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both constructors, from a C string and from std::string, have to parse alike.
        for (const URI& uri : {URI(c.text), URI(std::string(c.text))}) {
            EXPECT_EQ(uri.scheme(), c.scheme);
            EXPECT_EQ(uri.path(), c.path);
            EXPECT_EQ(uri.isValid(), c.valid);
        }
    }
    EXPECT_EQ(URI("engine://shader/es20/default.vert").getURI(), "engine://shader/es20/default.vert");
    EXPECT_EQ(URI("no separator").getURI(), "://");
    EXPECT_EQ(URI().getURI(), "://");
    // Given separately, the parts are taken as they are.
    const URI parts("a://b", "c://d");
    EXPECT_EQ(parts.scheme(), "a://b");
    EXPECT_EQ(parts.getURI(), "a://b://c://d");
}

// Slashes play no part: in "dir.old/file" the last dot is in the directory, so the extension is
// "old/file". A caller who wants only file extensions must allow for that.
TEST(URI, ExtensionIsWhatFollowsTheLastDot) {
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"shader/es20/default.vert", "vert"},
        {"image.png", "png"},
        {"archive.tar.gz", "gz"},
        {"file.", ""},
        {"nodot", ""},
        {"", ""},
        {"dir.old/file", "old/file"},
        {"a.b/c", "b/c"},
        {".hidden", "hidden"},
        {"x.P\xc3\xa9G", "P\xc3\xa9G"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(URI("x", c.path).getExtension(), c.extension) << c.path;
    }
    EXPECT_EQ(URI("x://a.b").getExtension(), "b");
    // The path's bytes after a zero byte belong to it.
    EXPECT_EQ(URI("x", std::string("a\0b.cd", 6)).getExtension(), "cd");
}

TEST(URI, EqualityOrderAndHashAreByteWise) {
    EXPECT_EQ(URI("a://b"), URI("a", "b"));
    EXPECT_NE(URI("a://b"), URI("A://b"));
    EXPECT_NE(URI("a://b"), URI("a://B"));
    // Both would read "abc" if the parts were simply joined, so this pair shows that they are
    // compared separately.
    EXPECT_NE(URI("ab://c"), URI("a", "bc"));

    // Scheme first, then path, bytes compared unsigned.
    std::map<URI, int> ordered{{URI("b://a"), 0}, {URI("a://z"), 0}, {URI("a://\xe9"), 0},
                               {URI("a://Z"), 0}, {URI("A://z"), 0}, {URI("a", ""), 0}};
    std::string order;
    for (const auto& [uri, unused] : ordered) {
        order += uri.getURI() + " ";
    }
    // An empty path sorts before the others with its scheme, and Z (0x5a) before z (0x7a). The
    // byte 0xe9 comes last among them; compared as signed it would be negative and come before Z.
    EXPECT_EQ(order, "A://z a:// a://Z a://z a://\xe9 b://a ");

    // The scheme's hash seeds the path's.
    const URI uri("engine://shader/es20/default.vert");
    // The scheme is hashed with seed 0 and its result is the seed for the path, so the same
    // letters cut at another place give a different hash.
    std::uint32_t schemeHash = 0;
    MurmurHash3_x86_32("engine", 6, 0, &schemeHash);
    std::uint32_t expected = 0;
    MurmurHash3_x86_32("shader/es20/default.vert", 24, schemeHash, &expected);
    EXPECT_EQ(engine::hash_value(uri), expected);
    // "abc" with seed 0 is a published value, and the empty path keeps the avalanche of length 0.
    std::uint32_t emptyPath = 0;
    MurmurHash3_x86_32("", 0, 0xB3DD93FAU, &emptyPath);
    EXPECT_EQ(engine::hash_value(URI("abc", "")), emptyPath);
    EXPECT_NE(engine::hash_value(URI("ab://c")), engine::hash_value(URI("a://bc")));

    // The first two are the same URI built in two ways and count once; the third differs in the
    // case of its scheme.
    std::unordered_set<URI> set{URI("a://b"), URI("a", "b"), URI("A://b")};
    EXPECT_EQ(set.size(), 2U);
    EXPECT_EQ(std::hash<URI>{}(uri), engine::hash_value(uri));
}

}  // namespace
