/*
 * Checks the texture matrices that JSONDataPacker builds from JSON frame entries against the same
 * geometry computed by a Python script. The script prints one line per entry and point, and the
 * test reads them back in the same nested order, so both loops must run over the same lists in
 * step. A second test covers entries that are absent, of the wrong type or only partly filled in.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "engine/resources/JSONDataPacker.h"
#include "tests/support/Python.h"

namespace {

using engine::JSONDataPacker;
using engine::Matrix4;
using engine::URI;

// Size, origin and rotation go into the JSON entry, while top_left is passed to the packer's
// constructor and so holds for all of its frames.
struct Entry {
    int w, h, x, y;
    bool rotated;
    bool top_left;
};

// Serves for the size as well as the origin, since both are objects with an x and a y.
Json::Value pair(int x, int y) {
    Json::Value v(Json::objectValue);
    v["x"] = x;
    v["y"] = y;
    return v;
}

std::pair<float, float> apply(const Matrix4& m, float u, float v) {
    const Vector3<float> p = Matrix4::transformPoint(m.m, {u, v, 0.0F});
    return {p.x, p.y};
}

// Where the corners and an inner point of each entry land, from the geometry alone: (u, v) turned
// to (v, 1 - u) when rotated, then (x + u w, y' + v h) / (W, H) with y' = H - y - h for top-left
// origins.
TEST(JSONDataPacker, FramesMapTheUnitSquareOntoTheirWindow) {
    // Width and height differ, so a matrix that divides by the wrong one is noticed. For the entry
    // of 20 by 50 at 100,30, rotated and with a top-left origin, y' is 128 - 30 - 50 = 48. The
    // point (1, 0) turns to (0, 0) and lands at 100 / 256 = 0.390625 and 48 / 128 = 0.375.
    const int W = 256;
    const int H = 128;
    const std::vector<Entry> entries{
        {64, 32, 64, 0, false, false}, {64, 32, 64, 0, false, true},   {64, 32, 64, 0, true, false},
        {20, 50, 100, 30, true, true}, {256, 128, 0, 0, false, false}, {3, 7, 251, 121, false, true},
    };
    // The script repeats these points as literal text, so a change here must be made there too, in
    // the same order.
    const std::vector<std::pair<float, float>> points{{0, 0}, {1, 1}, {1, 0}, {0.25F, 0.75F}};
    std::ostringstream script;
    script << "import numpy as np\nW, H = " << W << ", " << H << "\nentries = [";
    for (const Entry& e : entries) {
        script << "(" << e.w << "," << e.h << "," << e.x << "," << e.y << ","
               << (e.rotated ? "True" : "False") << "," << (e.top_left ? "True" : "False") << "),";
    }
    // The flip of y stands outside the loop over the points, because it must happen once per entry
    // and not once per point. Nine significant digits are enough to carry a float through text
    // unchanged.
    script << "]\npoints = [(0, 0), (1, 1), (1, 0), (0.25, 0.75)]\n"
              "for w, h, x, y, r, tl in entries:\n"
              "    if tl: y = H - y - h\n"
              "    for u, v in points:\n"
              "        if r: u, v = v, 1 - u\n"
              "        print('%.9g %.9g' % ((x + u * w) / W, (y + v * h) / H))\n";
    std::istringstream expected(kr::test::runPython(script.str()));

    for (const Entry& e : entries) {
        Json::Value frames(Json::objectValue);
        Json::Value entry(Json::objectValue);
        entry["size"] = pair(e.w, e.h);
        entry["origin"] = pair(e.x, e.y);
        // Entries that are not rotated leave the key out, which also checks that its absence means
        // false.
        if (e.rotated) {
            entry["rotated"] = true;
        }
        frames["tiles/a"] = entry;
        // The prefix is cut from the path of the URI before the lookup, so sprites/tiles/a finds
        // the key tiles/a.
        JSONDataPacker packer("sprites/", frames, e.top_left);
        packer.setAtlasSize({W, H});
        const auto frame = packer.getFrame(URI("assets", "sprites/tiles/a"));
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->x, e.x);
        // The frame reports y from the bottom edge whichever origin the JSON used: the last entry,
        // at y 121 with height 7, gives 128 - 121 - 7 = 0.
        EXPECT_EQ(frame->y, e.top_left ? H - e.y - e.h : e.y);
        for (const auto& [u, v] : points) {
            float eu = 0;
            float ev = 0;
            expected >> eu >> ev;
            const auto [mu, mv] = apply(frame->textureMatrix, u, v);
            SCOPED_TRACE(testing::Message()
                         << e.w << "x" << e.h << " at " << e.x << "," << e.y << " point " << u << "," << v);
            EXPECT_NEAR(mu, eu, 1e-6);
            EXPECT_NEAR(mv, ev, 1e-6);
        }
    }
}

TEST(JSONDataPacker, EntriesThatAreMissingOrMalformedYieldNothing) {
    Json::Value frames(Json::objectValue);
    frames["number"] = 5;
    frames["text_size"]["size"] = "large";
    // This number is well beyond the range of an int, so the entry is refused instead of being cut
    // to some other size.
    frames["huge"]["size"]["x"] = 1e12;
    frames["defaults"] = Json::Value(Json::objectValue);
    frames["booleans"]["size"]["x"] = true;
    frames["booleans"]["size"]["y"] = 2.9;
    JSONDataPacker packer("", frames, false);
    packer.setAtlasSize({4, 4});
    EXPECT_FALSE(packer.getFrame(URI("a", "missing")).has_value());
    EXPECT_FALSE(packer.getFrame(URI("a", "number")).has_value());
    EXPECT_FALSE(packer.getFrame(URI("a", "text_size")).has_value());
    EXPECT_FALSE(packer.getFrame(URI("a", "huge")).has_value());

    const auto defaults = packer.getFrame(URI("a", "defaults"));
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(defaults->textureMatrix, Matrix4::scaling(0, 0, 1));  // no size, not rotated

    const auto booleans = packer.getFrame(URI("a", "booleans"));  // true is 1, 2.9 truncates to 2
    ASSERT_TRUE(booleans.has_value());
    // In an atlas of 4 by 4 the size of 1 by 2 scales by 1 / 4 and 2 / 4. The entry has no origin,
    // which counts as 0,0, so the matrix has no translation.
    EXPECT_EQ(booleans->textureMatrix, Matrix4::scaling(0.25F, 0.5F, 1));

    // Here the whole frames value is a number, so there is nothing to look a name up in, and the
    // lookup must still return quietly.
    const Json::Value notAnObject(7);
    const JSONDataPacker overNothing("", notAnObject, false);
    EXPECT_FALSE(overNothing.getFrame(URI("a", "defaults")).has_value());
}

}  // namespace
