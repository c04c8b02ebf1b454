// A stretch window's mesh, read back as quads in the window's own units (x from 0 to the width, y
// from 0 to the height) and the texture's nominal units, against slices worked out by hand.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/DynamicMeshResource.h"
#include "engine/ui/StretchWindow.h"
#include "tests/engine/scene/WindowFixture.h"

namespace {

using engine::StretchWindow;
using Options = engine::StretchWindow::Options;

using Screen = kr::test::WindowScreen;

// A quad as placed: x0, y0, x1, y1 in window units, then s0, t0, s1, t1 in nominal texture units.
struct Quad {
    // expectQuads reads these as a run of eight floats from x0 on, and the tables below fill them
    // by position, so their order and type matter to both.
    float x0, y0, x1, y1, s0, t0, s1, t1;
};

// The mesh's quads, each checked to be the triangles TL-BL-BR and TL-BR-TR at depth 0.
std::vector<Quad> quadsOf(const StretchWindow& window) {
    // The cast gives null for a mesh of another kind, such as the one a window has before its
    // options are set. An ASSERT cannot be used in a function that returns a value, hence the
    // separate check and the empty result.
    const auto* const mesh = engine::DynamicMeshResource::fast_cast(window.getMesh().get());
    EXPECT_NE(mesh, nullptr);
    if (mesh == nullptr) {
        return {};
    }
    const std::vector<std::uint8_t>& bytes = mesh->getVertexData();
    // A vertex is five floats (x, y, z, s, t), 20 bytes, and a quad is two triangles of three
    // vertices with no index buffer, so whole quads come in steps of 120 bytes.
    EXPECT_EQ(bytes.size() % (6 * 20), 0U);
    EXPECT_EQ(mesh->getVertexCount() * 20U, bytes.size()) << "every appended vertex is drawn";
    EXPECT_GE(mesh->getMaxVertices(), mesh->getVertexCount());
    // The bytes are copied into real floats instead of being read through a cast pointer, which
    // keeps clear of alignment and aliasing rules.
    std::vector<float> v(bytes.size() / sizeof(float));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    const Options& o = window.getOptions();
    const float w = window.getSize().x;
    const float h = window.getSize().y;
    std::vector<Quad> quads;
    // Thirty floats make a quad. A tail shorter than that is left out here, having already failed
    // the size check above.
    for (std::size_t q = 0; q + 30 <= v.size(); q += 30) {
        const float* const tl = &v[q];
        const float* const bl = &v[q + 5];
        const float* const br = &v[q + 10];
        // The repeated corners are compared byte for byte, texture coordinates included, so both
        // triangles must carry identical vertices along their shared diagonal.
        EXPECT_EQ(std::memcmp(&v[q + 15], tl, 20), 0) << "the second triangle starts at TL";
        EXPECT_EQ(std::memcmp(&v[q + 20], br, 20), 0) << "then BR";
        const float* const tr = &v[q + 25];
        // Corners that share a side must agree exactly, without a tolerance. This proves the quad
        // upright, so that BL and TR alone describe it below.
        EXPECT_EQ(tl[0], bl[0]);
        EXPECT_EQ(bl[1], br[1]);
        EXPECT_EQ(br[0], tr[0]);
        EXPECT_EQ(tl[1], tr[1]);
        for (const float* p : {tl, bl, br, tr}) {
            EXPECT_EQ(p[2], 0.0F);
        }
        // Mesh positions run from -0.5 to 0.5 across the window and texture coordinates from 0 to
        // 1. In a window 100 wide, x = -0.3 reads back as 20; with a nominal width of 50, s = 0.4
        // also reads back as 20.
        quads.push_back({(bl[0] + 0.5F) * w, (bl[1] + 0.5F) * h, (tr[0] + 0.5F) * w, (tr[1] + 0.5F) * h,
                         bl[3] * o.nominal_texture_size.x, bl[4] * o.nominal_texture_size.y,
                         tr[3] * o.nominal_texture_size.x, tr[4] * o.nominal_texture_size.y});
    }
    return quads;
}

void expectQuads(const std::vector<Quad>& got, const std::vector<Quad>& want) {
    // A failed ASSERT leaves this function only; the calling test goes on to its next case.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("quad " + std::to_string(i));
        const float* const g = &got[i].x0;
        const float* const e = &want[i].x0;
        for (int c = 0; c < 8; ++c) {
            EXPECT_NEAR(g[c], e[c], 1e-3F) << "component " << c;
        }
    }
}

// A frame texture of 50 x 40 nominal units: columns 20, 10, 20 and rows 10, 20, 10.
Options framed(const Vector2<float>& size) {
    // The three columns add up to the nominal width and the three rows to its height. Fields not
    // set here keep their defaults: the centre is filled, and tiling and strip mode are off.
    Options o;
    o.window_size = size;
    o.nominal_texture_size = {50, 40};
    o.left_width = 20;
    o.mid_width = 10;
    o.right_width = 20;
    o.bottom_height = 10;
    o.mid_height = 20;
    o.top_height = 10;
    return o;
}

// The nine pieces of `frame` in a window of w x h, in the order the mesh holds them.
std::vector<Quad> nineSlices(float w, float h, bool centre) {
    // The pieces go round the frame from the bottom left corner: bottom row, left side, right
    // side, then the top row from right to left. The centre comes last, so leaving it out does not
    // shift the index of another piece.
    std::vector<Quad> quads = {
        {0, 0, 20, 10, 0, 0, 20, 10},
        {20, 0, w - 20, 10, 20, 0, 30, 10},
        {w - 20, 0, w, 10, 30, 0, 50, 10},
        {0, 10, 20, h - 10, 0, 10, 20, 30},
        {w - 20, 10, w, h - 10, 30, 10, 50, 30},
        {w - 20, h - 10, w, h, 30, 30, 50, 40},
        {20, h - 10, w - 20, h, 20, 30, 30, 40},
        {0, h - 10, 20, h, 0, 30, 20, 40},
    };
    if (centre) {
        quads.push_back({20, 10, w - 20, h - 10, 20, 10, 30, 30});
    }
    return quads;
}

TEST_F(Screen, NineSlicesKeepTheCornersAndStretchEdgesAndCentre) {
    struct Case {
        Vector2<float> size;
        bool fill_center;
    };
    // At 57 x 33 the bottom edge spans x 20 to 37 and the sides y 10 to 23. At 40 x 20 the corners
    // use up the whole window: the edges and the centre shrink to nothing, yet the mesh must still
    // hold all nine quads.
    for (const Case& c : {Case{{100, 60}, true}, Case{{57, 33}, false}, Case{{40, 20}, true}}) {
        SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y);
        auto* const window = spawn<StretchWindow>(this->window());
        Options o = framed(c.size);
        o.fill_center = c.fill_center;
        window->setOptions(o);
        EXPECT_EQ(window->getSize(), c.size);
        expectQuads(quadsOf(*window), nineSlices(c.size.x, c.size.y, c.fill_center));
    }
}

TEST_F(Screen, TiledEdgesRepeatTheWholeMiddleSliceInWholePieces) {
    // Bottom and top edges as runs along x; the left and right ones along y.
    const auto run = [](float from, float to, int n, float y0, float y1, float t0, float t1) {
        std::vector<Quad> tiles;
        for (int i = 0; i < n; ++i) {
            // Both ends are worked out from the whole span instead of adding up tile widths, so
            // rounding does not build up. From 20 to 85 in six tiles, tile 1 runs from 30.83 to
            // 41.67 and still shows the full slice, s 20 to 30.
            const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(n);
            const float b = from + (to - from) * static_cast<float>(i + 1) / static_cast<float>(n);
            tiles.push_back({a, y0, b, y1, 20, t0, 30, t1});
        }
        return tiles;
    };
    const auto column = [](float x0, float x1, float s0, float s1, float from, float to, int n) {
        std::vector<Quad> tiles;
        for (int i = 0; i < n; ++i) {
            const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(n);
            const float b = from + (to - from) * static_cast<float>(i + 1) / static_cast<float>(n);
            tiles.push_back({x0, a, x1, b, s0, 10, s1, 30});
        }
        return tiles;
    };
    struct Case {
        Vector2<float> size;
        // These are the tiles on each horizontal and each vertical edge. A span shorter than its
        // slice still gets one: 30 high leaves 10 for a slice of 20, and 45 wide leaves 5 for a
        // slice of 10.
        int tx, ty;
    };
    // 100 wide: 60 units of edge make six tiles of 10; 105: 65 / 10 truncated to six of 65 / 6. 70
    // high: 50 / 20 gives two tiles of 25 on each side.
    for (const Case& c : {Case{{100, 30}, 6, 1}, Case{{105, 30}, 6, 1}, Case{{45, 70}, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y);
        const float w = c.size.x;
        const float h = c.size.y;
        auto* const window = spawn<StretchWindow>(this->window());
        Options o = framed(c.size);
        o.auto_tile_edges = true;
        window->setOptions(o);
        // The order is that of nineSlices, with each edge replaced by its run of tiles. The top
        // run still goes from left to right, although the pieces around it go from right to left.
        // The centre stays one stretched quad.
        std::vector<Quad> want = {{0, 0, 20, 10, 0, 0, 20, 10}};
        for (const Quad& q : run(20, w - 20, c.tx, 0, 10, 0, 10)) {
            want.push_back(q);
        }
        want.push_back({w - 20, 0, w, 10, 30, 0, 50, 10});
        for (const Quad& q : column(0, 20, 0, 20, 10, h - 10, c.ty)) {
            want.push_back(q);
        }
        for (const Quad& q : column(w - 20, w, 30, 50, 10, h - 10, c.ty)) {
            want.push_back(q);
        }
        want.push_back({w - 20, h - 10, w, h, 30, 30, 50, 40});
        for (const Quad& q : run(20, w - 20, c.tx, h - 10, h, 30, 40)) {
            want.push_back(q);
        }
        want.push_back({0, h - 10, 20, h, 0, 30, 20, 40});
        want.push_back({20, 10, w - 20, h - 10, 20, 10, 30, 30});
        expectQuads(quadsOf(*window), want);
        const auto* const mesh = engine::DynamicMeshResource::fast_cast(window->getMesh().get());
        ASSERT_NE(mesh, nullptr);
        // Of the nine pieces four are edges, which give way to two runs of tx and two of ty. For 6
        // and 1 that is 9 + 14 - 4 = 19 quads, or 114 vertices, with no spare room allowed.
        EXPECT_EQ(mesh->getMaxVertices(), static_cast<std::uint32_t>(6 * (9 + 2 * (c.tx + c.ty) - 4)));
    }

    // Both spans shorter than two middle slices: plain nine slices.
    auto* const window = spawn<StretchWindow>(this->window());
    // This is one unit short of a second tile in both directions: 59 - 40 = 19 holds one slice of
    // 10, and 59 - 20 = 39 holds one of 20.
    Options o = framed({59, 59});
    o.auto_tile_edges = true;
    window->setOptions(o);
    expectQuads(quadsOf(*window), nineSlices(59, 59, true));
}

TEST_F(Screen, TilingWithoutAMiddleSliceIsRefusedWithAMessageAndThatEdgeStretches) {
    struct Case {
        float mid_width, mid_height;
        int tx, ty;
    };
    // At 100 x 70 the spans are 60 and 50, so an edge that can tile gets six or two tiles. A width
    // of 1e-30 is not zero, but 60 divided by it is far beyond any integer count, so it must be
    // refused as well.
    for (const Case& c : {Case{0, 20, 1, 2}, Case{10, 0, 6, 1}, Case{0, 0, 1, 1}, Case{1e-30F, 20, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << c.mid_width << ", " << c.mid_height);
        // Each case has its own capture, made before the window, so the single message counted
        // below belongs to this case. One message is expected even when both slices are missing.
        const dbg::PrintCapture printed;
        auto* const window = spawn<StretchWindow>(this->window());
        Options o = framed({100, 70});
        o.mid_width = c.mid_width;
        o.mid_height = c.mid_height;
        o.auto_tile_edges = true;
        window->setOptions(o);
        // This has to stop the test on failure, since the next line reads the first message.
        ASSERT_EQ(printed.messages().size(), 1U);
        EXPECT_NE(printed.messages()[0].find("StretchWindow::rebuild - WARNING - "), std::string::npos);
        const std::size_t quads = (c.tx == 1 && c.ty == 1) ? 9 : 9 + 2 * (c.tx + c.ty) - 4;
        EXPECT_EQ(quadsOf(*window).size(), quads);
    }
}

TEST_F(Screen, HorizontalStripsScaleTheirCapsWithTheHeight) {
    struct Case {
        const char* what;
        float mid_width;
        bool fill_center;
        std::vector<Quad> quads;
    };
    // Nominal 50 x 40 drawn 120 x 20 high: k = 0.5, caps 10 wide.
    const std::vector<Case> cases = {
        {"three slices",
         10,
         true,
         {{0, 0, 10, 20, 0, 0, 20, 40}, {10, 0, 110, 20, 20, 0, 30, 40}, {110, 0, 120, 20, 30, 0, 50, 40}}},
        {"no middle slice: the right cap follows the left",
         0,
         true,
         {{0, 0, 10, 20, 0, 0, 20, 40}, {10, 0, 20, 20, 20, 0, 40, 40}}},
        {"no centre: the caps at both ends",
         10,
         false,
         {{0, 0, 10, 20, 0, 0, 20, 40}, {110, 0, 120, 20, 30, 0, 50, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* const window = spawn<StretchWindow>(this->window());
        Options o = framed({120, 20});
        // A strip has one row that shows the full texture height, t 0 to 40, so the row heights
        // from framed do not appear in the result. Without a middle slice the right cap starts at
        // s 20, where the left one ends, and the window stays empty beyond x 20.
        o.horizontal_only = true;
        o.auto_tile_edges = true;  // plays no part in a strip
        o.mid_width = c.mid_width;
        o.fill_center = c.fill_center;
        window->setOptions(o);
        expectQuads(quadsOf(*window), c.quads);
    }
}

TEST_F(Screen, OptionsAndSizesRebuildOnlyOnARealChange) {
    auto* const window = spawn<StretchWindow>(this->window());
    EXPECT_EQ(window->getOptions(), Options{}) << "all zero, the centre filled";
    EXPECT_TRUE(window->getOptions().fill_center);
    EXPECT_EQ(engine::DynamicMeshResource::fast_cast(window->getMesh().get()), nullptr)
        << "the sprite mesh until options are set";
    // A change of size counts as a rebuild even before any options are set.
    window->setSize({80, 30});
    EXPECT_EQ(window->getRebuildCount(), 1U);

    // A window size of zero (either sign) keeps the size and reports it back.
    for (const Vector2<float>& zero : {Vector2<float>(0, 0), Vector2<float>(-0.0F, 0.0F)}) {
        // Negative zero compares equal to zero, so both must take the same path. The warning flag
        // shows that the other options are stored although the size is replaced.
        Options o = framed(zero);
        o.suppress_warnings = true;
        window->setOptions(o);
        EXPECT_EQ(window->getSize(), Vector2<float>(80, 30));
        EXPECT_EQ(window->getOptions().window_size, Vector2<float>(80, 30));
        EXPECT_TRUE(window->getOptions().suppress_warnings);
    }
    // One rebuild came from setSize and one from each setOptions call, the second included, though
    // it changes nothing.
    EXPECT_EQ(window->getRebuildCount(), 3U);
    expectQuads(quadsOf(*window), nineSlices(80, 30, true));

    window->setSize({90, 40});
    window->setSize({90, 40});
    EXPECT_EQ(window->getRebuildCount(), 4U) << "the same size twice rebuilds once";
    // setSize also writes the new size into the options, so handing them back below keeps the
    // window at 90 x 40.
    EXPECT_EQ(window->getOptions().window_size, Vector2<float>(90, 40));
    expectQuads(quadsOf(*window), nineSlices(90, 40, true));

    // Each rebuild makes a mesh of its own.
    const auto* const before = window->getMesh().get();
    window->setOptions(window->getOptions());
    EXPECT_NE(window->getMesh().get(), before);

    // A nominal size with a zero component draws nothing, silently.
    const dbg::PrintCapture printed;
    // These options leave warnings on, so the silence checked below is the window's own. The
    // result is a mesh with no vertices rather than no mesh, and a frame is then run with it in
    // place.
    Options empty = framed({90, 40});
    empty.nominal_texture_size = {50, 0};
    window->setOptions(empty);
    const auto* const mesh = engine::DynamicMeshResource::fast_cast(window->getMesh().get());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getVertexCount(), 0U);
    EXPECT_TRUE(printed.messages().empty());
    frame();
}

}  // namespace
