/*
 * Builds a triangle mesh that cuts a texture into slices and lays them over a unit square centred
 * on the origin, so that borders hold their size while the rest fills the window. Changes to the
 * options or the size end in rebuild, which works out the tile counts, reserves the vertices, adds
 * the quads and hands the mesh to the sprite. Positions are fractions of the window size and
 * texture coordinates are fractions of the nominal texture size, so the two sets are computed
 * separately.
 */
#include "engine/ui/StretchWindow.h"

#include <array>
#include <cmath>

#include "engine/core/dbg/Print.h"
#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/VertexDescription.h"

KR_CLASS_IMPL(engine::StretchWindow, engine::Control, "engine::StretchWindow")

namespace engine {

namespace {

// Two triangles with no shared vertices, as the mesh is a plain list without indices.
constexpr std::uint32_t kQuadVertices = 6;

// Parsed once and then shared. The order and the float counts must match the five floats that
// addQuad writes for each vertex.
const VertexDescription& stretchLayout() {
    static const VertexDescription layout = VertexDescription::fromString("vertex<f32,3>|tex_coord<f32,2>");
    return layout;
}

struct Rect {
    float x0, y0, x1, y1;
};

// Appends the triangles TL-BL-BR and TL-BR-TR of the unit rectangle `at`, shifted onto the centred
// square, showing the texture rectangle `st`.
void addQuad(DynamicMeshResource& mesh, const Rect& at, const Rect& st) {
    const float xa = at.x0 - 0.5F;
    const float ya = at.y0 - 0.5F;
    const float xb = at.x1 - 0.5F;
    const float yb = at.y1 - 0.5F;
    const std::array<float, 5> tl = {xa, yb, 0.0F, st.x0, st.y1};
    const std::array<float, 5> bl = {xa, ya, 0.0F, st.x0, st.y0};
    const std::array<float, 5> br = {xb, ya, 0.0F, st.x1, st.y0};
    const std::array<float, 5> tr = {xb, yb, 0.0F, st.x1, st.y1};
    for (const std::array<float, 5>* vertex : {&tl, &bl, &br, &tl, &br, &tr}) {
        mesh.addVertexData(vertex->data(), sizeof(*vertex));
    }
}

// The whole pieces of `mid` that fit in `span`, at least one. Zero when the count cannot be had
// (no middle slice to repeat, or more pieces than a mesh should hold), which the caller refuses.
std::int64_t tileCount(float span, float mid) {
    if (mid == 0.0F) {
        return 0;
    }
    // A span of 100 with a middle of 30 gives 3.33, so 3 tiles, each widened to 33.3 to fill the
    // edge; tiles are never cut. A span shorter than the middle, or a negative one, gives a single
    // tile.
    const double pieces = static_cast<double>(span) / static_cast<double>(mid);
    if (!(pieces >= 1.0)) {
        return 1;  // also a NaN
    }
    if (pieces > static_cast<double>(StretchWindow::kMaxTiles)) {
        return 0;
    }
    return static_cast<std::int64_t>(pieces);
}

// A run of `n` tiles along one edge, each showing the edge's whole texture rectangle.
void addTiles(DynamicMeshResource& mesh, const Rect& edge, const Rect& st, std::int64_t n, bool alongX) {
    const float step = 1.0F / static_cast<float>(n);
    for (std::int64_t i = 0; i < n; ++i) {
        const float f = static_cast<float>(i) * step;
        const float g = f + step;
        Rect at = edge;
        if (alongX) {
            at.x0 = edge.x1 * f + edge.x0 * (1.0F - f);
            at.x1 = edge.x1 * g + edge.x0 * (1.0F - g);
        } else {
            at.y0 = edge.y1 * f + edge.y0 * (1.0F - f);
            at.y1 = edge.y1 * g + edge.y0 * (1.0F - g);
        }
        addQuad(mesh, at, st);
    }
}

}  // namespace

StretchWindow::StretchWindow() = default;
StretchWindow::~StretchWindow() = default;

void StretchWindow::setOptions(const Options& options) {
    m_options = options;
    // -0 compares equal to 0, so a negative zero keeps the size too.
    if (m_options.window_size.x != 0.0F || m_options.window_size.y != 0.0F) {
        // Calls the base directly: this class's own setSize would rebuild on a change, and the
        // call below would then build the mesh a second time.
        SpriteActor::setSize(m_options.window_size);
    } else {
        m_options.window_size = getSize();
    }
    rebuild();
}

void StretchWindow::setSize(const Vector2<float>& size) {
    if (size.x == getSize().x && size.y == getSize().y) {
        return;
    }
    // Keeps the reported options in step with the sprite size.
    m_options.window_size = size;
    SpriteActor::setSize(size);
    rebuild();
}

void StretchWindow::rebuild() {
    const Options& o = m_options;
    const float w = getSize().x;
    const float h = getSize().y;
    const float nw = o.nominal_texture_size.x;
    const float nh = o.nominal_texture_size.y;

    // A count of 1 means the edge stretches. tx serves the bottom and top edges, ty the left and
    // right ones; a horizontal-only strip leaves both at 1.
    std::int64_t tx = 1;
    std::int64_t ty = 1;
    if (!o.horizontal_only && o.auto_tile_edges) {
        tx = tileCount(w - o.left_width - o.right_width, o.mid_width);
        ty = tileCount(h - o.bottom_height - o.top_height, o.mid_height);
        if (tx == 0 || ty == 0) {
            dbg::print(
                "StretchWindow::rebuild - WARNING - '%s' cannot tile its %s edges (mid width %g, mid height "
                "%g, size %g x %g); they stretch",
                getLabel().c_str(),
                tx == 0 && ty == 0 ? "four" : (tx == 0 ? "bottom and top" : "left and right"),
                static_cast<double>(o.mid_width), static_cast<double>(o.mid_height), static_cast<double>(w),
                static_cast<double>(h));
            // Each axis falls back by itself, so a refused bottom and top can stretch while the
            // left and right still tile.
            tx = tx == 0 ? 1 : tx;
            ty = ty == 0 ? 1 : ty;
        }
    }
    const bool tiling = tx != 1 || ty != 1;

    std::uint32_t quads = 0;
    if (o.horizontal_only) {
        quads = o.fill_center ? 3 : 2;
    } else {
        quads = o.fill_center ? 9 : 8;
        if (tiling) {
            // The 8 or 9 already include one quad for each of the four edges, hence the -4. With
            // tx = 3 and ty = 2 and no centre this gives 8 + 10 - 4 = 14: four corners and ten
            // tiles. At the tile limit on both axes the total is 16389 quads, or 98334 vertices,
            // well within 32 bits.
            quads += static_cast<std::uint32_t>(2 * (tx + ty) - 4);
        }
    }

    // Counted before the mesh is fetched, so a pass that ends without one counts too.
    ++m_rebuilds;
    const std::shared_ptr<DynamicMeshResource> mesh =
        Resources::instance().get<DynamicMeshResource>(DynamicMeshResource::builtinURI());
    if (!mesh) {
        setMesh(std::shared_ptr<MeshResource>());
        return;
    }
    mesh->reset(stretchLayout(), MeshResource::TriangleList, quads * kQuadVertices);
    // The slices are divided by these sizes below. The window gets an empty mesh instead, which
    // also replaces the frame it showed before.
    if (nw == 0.0F || nh == 0.0F) {
        mesh->flush();
        setMesh(mesh);
        return;
    }

    if (o.horizontal_only) {
        // The caps scale with the height to keep their proportions. With h = 40 and nh = 20, k is
        // 2, so caps of 10 take 20 units each; in a window 100 wide they cover 0 to 0.2 and 0.8 to
        // 1, and the middle gets 0.6.
        const float k = h / nh;
        float x = 0.0F;
        float s = 0.0F;
        if (o.left_width > 0.0F) {
            const float right = o.left_width * k / w;
            addQuad(*mesh, {0.0F, 0.0F, right, 1.0F}, {0.0F, 0.0F, o.left_width / nw, 1.0F});
            x = right;
            s = o.left_width / nw;
        }
        if (o.mid_width > 0.0F) {
            const float middle = (w - (o.left_width + o.right_width) * k) / w;
            const float ds = o.mid_width / nw;
            if (o.fill_center) {
                addQuad(*mesh, {x, 0.0F, x + middle, 1.0F}, {s, 0.0F, s + ds, 1.0F});
            }
            // Advances even when the centre is not drawn, so the right cap keeps its place and its
            // part of the texture.
            x += middle;
            s += ds;
        }
        if (o.right_width > 0.0F) {
            addQuad(*mesh, {x, 0.0F, x + o.right_width * k / w, 1.0F},
                    {s, 0.0F, s + o.right_width / nw, 1.0F});
        }
    } else {
        // With w = 200, a left of 20 and a right of 30, the columns end at 0.1, 0.85 and 1, so the
        // corners keep their size in units. The texture columns reach 1 only when the three widths
        // add up to the nominal width.
        const float x1 = o.left_width / w;
        const float x2 = x1 + (w - o.left_width - o.right_width) / w;
        const float x3 = x2 + o.right_width / w;
        const float y1 = o.bottom_height / h;
        const float y2 = y1 + (h - o.bottom_height - o.top_height) / h;
        const float y3 = y2 + o.top_height / h;
        const float s1 = o.left_width / nw;
        const float s2 = s1 + o.mid_width / nw;
        const float s3 = s2 + o.right_width / nw;
        const float t1 = o.bottom_height / nh;
        const float t2 = t1 + o.mid_height / nh;
        const float t3 = t2 + o.top_height / nh;

        const auto edge = [&](const Rect& at, const Rect& st, std::int64_t n, bool alongX) {
            // An axis whose count is 1 can go through addTiles as well: its single tile covers the
            // whole edge.
            if (tiling) {
                addTiles(*mesh, at, st, n, alongX);
            } else {
                addQuad(*mesh, at, st);
            }
        };
        addQuad(*mesh, {0.0F, 0.0F, x1, y1}, {0.0F, 0.0F, s1, t1});
        edge({x1, 0.0F, x2, y1}, {s1, 0.0F, s2, t1}, tx, true);
        addQuad(*mesh, {x2, 0.0F, x3, y1}, {s2, 0.0F, s3, t1});
        edge({0.0F, y1, x1, y2}, {0.0F, t1, s1, t2}, ty, false);
        edge({x2, y1, x3, y2}, {s2, t1, s3, t2}, ty, false);
        addQuad(*mesh, {x2, y2, x3, y3}, {s2, t2, s3, t3});
        edge({x1, y2, x2, y3}, {s1, t2, s2, t3}, tx, true);
        addQuad(*mesh, {0.0F, y2, x1, y3}, {0.0F, t2, s1, t3});
        // One quad whatever the tile counts are: the centre stretches even when the edges repeat.
        if (o.fill_center) {
            addQuad(*mesh, {x1, y1, x2, y2}, {s1, t1, s2, t2});
        }
    }
    mesh->flush();
    setMesh(mesh);
}

}  // namespace engine
