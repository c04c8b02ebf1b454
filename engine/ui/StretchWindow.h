#pragma once
// A control that draws its texture as a frame of any size: a nine-slice mesh (or, horizontal only, a
// three-slice strip) cut from the texture on unit 0 replaces the sprite mesh. Corners keep their
// nominal size, edges stretch or repeat along their length, the centre stretches.
//
// The texture is read as columns left, middle, right from s = 0 and rows bottom, middle, top from
// t = 0, each slice size divided by the nominal texture size. The mesh lies in the same centred unit
// square as the sprite mesh and is drawn at the sprite size; vertices are a position (three floats)
// and a texture coordinate (two floats), 20 bytes, as a triangle list.

#include <cstdint>
#include <memory>

#include "engine/math/Vector2.h"
#include "engine/ui/Control.h"

namespace engine {

class DynamicMeshResource;

class StretchWindow : public Control {
    KR_CLASS(StretchWindow, Control)

    struct Options {
        Vector2<float> window_size;
        Vector2<float> nominal_texture_size;
        float left_width = 0.0F;
        float mid_width = 0.0F;
        float right_width = 0.0F;
        float bottom_height = 0.0F;
        float mid_height = 0.0F;
        float top_height = 0.0F;
        bool fill_center = true;
        bool horizontal_only = false;
        // Kept and reported back; nothing reads it.
        bool suppress_warnings = false;
        bool auto_tile_edges = false;

        bool operator==(const Options&) const = default;
    };

    // Repeating edge pieces are refused beyond this many along one side (a middle slice that is tiny
    // next to the span would otherwise ask for an unbounded mesh).
    static constexpr std::int64_t kMaxTiles = 4096;

    StretchWindow();
    ~StretchWindow() override;

    // A window size with a component other than zero becomes the sprite size; (0, 0) keeps the
    // current size and reports it back. Rebuilds the mesh.
    void setOptions(const Options& options);
    [[nodiscard]] const Options& getOptions() const { return m_options; }

    // A real change of size rebuilds the mesh; the same size again changes nothing.
    void setSize(const Vector2<float>& size) override;

    // How many meshes the window has made so far (tests and tools).
    [[nodiscard]] std::uint32_t getRebuildCount() const { return m_rebuilds; }

private:
    void rebuild();

    Options m_options;
    std::uint32_t m_rebuilds = 0;
};

}  // namespace engine
