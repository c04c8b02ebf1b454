#pragma once
// An effect file as the reader accepted it (pyro.proto describes the format): every default filled
// in, every number checked, directions of unit length, shapes resolved to indices. Shared, read-only,
// by the file and every emitter made from it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace PyroParticles {

struct PyroFileData {
    using Vec3 = std::array<float, 3>;
    using Rgba = std::array<float, 4>;

    struct Range {
        float min = 0.0F;
        float max = 0.0F;
        [[nodiscard]] float at(float u) const { return min + (max - min) * u; }
    };

    struct Shape {
        enum class Source { None, Encoded, Raw, Disc };
        std::string name;
        Source source = Source::None;
        std::string bytes;  // encoded: the file's bytes; raw: the pixels
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        float hardness = 0.0F;
    };

    struct Burst {
        float time = 0.0F;
        std::uint32_t count = 0;
    };

    struct FloatKey {
        float t = 0.0F;
        float value = 0.0F;
    };

    struct ColorKey {
        float t = 0.0F;
        Rgba color{1.0F, 1.0F, 1.0F, 1.0F};
    };

    // The file's Region values.
    enum class Region { Point = 0, Sphere = 1, Box = 2 };
    // The file's BlendMode values.
    enum class Blend { Alpha = 0, Additive = 1, Premultiplied = 2, BrightAdditive = 3 };

    struct Layer {
        std::string name;
        int shape = -1;  // index into shapes; -1 without
        Blend blend = Blend::Alpha;
        std::uint32_t max_particles = 256;
        float start = 0.0F;
        float duration = 0.0F;
        float rate = 0.0F;
        std::vector<Burst> bursts;
        Range life{1.0F, 1.0F};
        Region region = Region::Point;
        Range radius;
        Vec3 box{0.0F, 0.0F, 0.0F};
        Vec3 direction{0.0F, -1.0F, 0.0F};
        float spread = 0.0F;  // degrees
        bool radial = false;
        Range speed;
        Vec3 gravity{0.0F, 0.0F, 0.0F};
        float drag = 0.0F;
        std::vector<FloatKey> size;
        Range size_scale{1.0F, 1.0F};
        Range rotation;
        Range spin;
        std::vector<ColorKey> color;
    };

    struct Emitter {
        std::string name;
        bool has_seed = false;
        std::uint32_t seed = 0;
        float container_radius = 0.0F;  // given or estimated
        bool volumetric = false;
        std::vector<Layer> layers;
    };

    std::vector<Shape> shapes;
    std::vector<Emitter> emitters;
};

}  // namespace PyroParticles
