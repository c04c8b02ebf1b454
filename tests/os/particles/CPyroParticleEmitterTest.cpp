#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/particles/CPyroParticleEmitter.h"
#include "os/particles/CPyroParticleLibrary.h"
#include "os/particles/IPyroFile.h"
#include "tests/support/MemoryPyroFileIO.h"
#include "tests/support/Protoc.h"
#include "tests/support/PyroFixtures.h"
#include "tests/support/RecordingPyroDevice.h"

namespace {

using kr::test::RecordingPyroDevice;
using PyroParticles::CPyroParticleLibrary;
using PyroParticles::IPyroFile;
using PyroParticles::IPyroParticleEmitter;
using Quads = std::vector<RecordingPyroDevice::Quad>;

std::string pythonList(const std::vector<float>& values) {
    std::string text = "[";
    for (const float v : values) {
        char number[32];
        std::snprintf(number, sizeof number, "%.9g, ", static_cast<double>(v));
        text += number;
    }
    return text + "]";
}

class Kit {
public:
    explicit Kit(const std::string& fixture, std::uint32_t perPass = 0, bool rgba = true)
        : device(rgba), library(CPyroParticleLibrary::kVersion, 3) {
        library.init(&device, perPass);
        kr::test::MemoryPyroFileIO io(kr::test::pyroFixtureBytes(fixture));
        file = library.loadFile(io);
        file->createTextures();
    }

    // One frame that ends at `clock`, the emitter at `position` (the kit's space).
    static void step(IPyroParticleEmitter& emitter, float& clock, float next,
                     std::array<float, 3> position = {}, bool allow = true) {
        const float elapsed = next - clock;
        clock = next;
        emitter.moveAndEmit(clock, elapsed, position[0], position[1], position[2], allow);
        emitter.advance(clock, elapsed);
    }

    Quads draw(IPyroParticleEmitter& emitter, std::uint32_t most = 100000) {
        device.clear();
        library.beginFrame();
        emitter.draw(most, 0);
        return device.quads();
    }

    RecordingPyroDevice device;
    CPyroParticleLibrary library;
    std::unique_ptr<IPyroFile> file;
};

std::vector<kr::test::DrawnQuad> drawnQuads(const Quads& quads) {
    std::vector<kr::test::DrawnQuad> drawn(quads.size());
    for (std::size_t q = 0; q < quads.size(); ++q) {
        for (std::size_t v = 0; v < 4; ++v) {
            drawn[q].positions[v] = quads[q].corners[v].position;
            drawn[q].colors[v] = quads[q].corners[v].color;
            drawn[q].uvs[v] = quads[q].corners[v].uv;
        }
    }
    return drawn;
}

// The emitter "fountain" has no random numbers: a moving emitter's drops (drag towards the air,
// gravity, sizes and colours over life, spin) and glows (late bursts, no drag) are where the format's
// rules put them, at any frame rate.
TEST(CPyroParticleEmitter, ParticlesFollowTheFormatsRules) {
    const float basis[9] = {0.8F, 0.0F, -0.6F, 0.0F, 1.0F, 0.0F, 0.6F, 0.0F, 0.8F};
    const std::array<float, 3> air = {0.4F, -0.2F, 0.1F};
    for (const int rate : {60, 24}) {
        const float dt = 1.0F / static_cast<float>(rate);
        const int frames = static_cast<int>(std::lround(2.5 * rate));
        Kit kit("model");
        std::unique_ptr<IPyroParticleEmitter> emitter = kit.file->createEmitter("fountain");
        emitter->setCameraBasis(basis);
        emitter->setColor(0.9F, 0.8F, 1.0F, 0.75F);
        emitter->setTint(1.0F, 0.6F, 0.8F, 0.9F);
        std::vector<float> clocks;
        std::vector<float> positions;
        std::vector<int> samples;
        for (const double t : {0.1, 0.35, 0.7, 1.0, 1.3, 1.6, 1.9, 2.2, 2.5}) {
            samples.push_back(static_cast<int>(std::lround(t * rate)) - 1);
        }
        std::vector<Quads> drawn;
        float clock = 0.0F;
        for (int i = 0; i < frames; ++i) {
            const auto next = static_cast<float>((i + 1) * double{dt});
            const std::array<float, 3> at = {1.0F + 2.0F * next, -0.5F + 0.25F * next, 0.3F - next};
            clocks.push_back(next);
            positions.insert(positions.end(), at.begin(), at.end());
            emitter->setAir(air[0], air[1], air[2]);
            Kit::step(*emitter, clock, next, at);
            if (std::find(samples.begin(), samples.end(), i) != samples.end()) {
                drawn.push_back(kit.draw(*emitter));
            }
        }
        std::string sampleList = "[";
        for (const int s : samples) {
            sampleList += std::to_string(s) + ", ";
        }
        sampleList += "]";
        const std::string setup =
            "clocks = " + pythonList(clocks) + "\nflat = " + pythonList(positions) +
            "\npositions = [flat[i:i + 3] for i in range(0, len(flat), 3)]\nsamples = " + sampleList + "\n";
        const std::string arguments =
            "'fountain', clocks, positions, air=(0.4, -0.2, 0.1), color=(0.9, 0.8, 1, 0.75), tint=(1, 0.6, "
            "0.8, "
            "0.9), basis=(0.8, 0, -0.6, 0, 1, 0, 0.6, 0, 0.8), samples=samples";
        // The fixture keeps its births and deaths clear of every frame the test draws.
        EXPECT_GT(kr::test::closestPyroEvent("model", setup, "'fountain', clocks, samples"), 2e-4);
        const auto model = kr::test::runPyroModel("model", setup, arguments);
        ASSERT_EQ(model.size(), samples.size());
        for (std::size_t s = 0; s < samples.size(); ++s) {
            kr::test::expectQuadsMatchModel(
                drawnQuads(drawn[s]), model.at(samples[s]),
                std::to_string(rate) + " fps, frame " + std::to_string(samples[s]));
        }
        // The last sample is past every drop's life but within the glows'.
        EXPECT_FALSE(drawn.back().empty());
    }
}

// One burst: five particles, gone after their half second, and nothing is due after them.
TEST(CPyroParticleEmitter, BurstEndsWithItsParticles) {
    Kit kit("model");
    std::unique_ptr<IPyroParticleEmitter> emitter = kit.file->createEmitter("burst");
    EXPECT_TRUE(emitter->hasLiveParticles());
    float clock = 0.0F;
    Kit::step(*emitter, clock, 0.05F);
    EXPECT_EQ(emitter->getLiveParticleCount(), 5U);
    for (int i = 2; i <= 9; ++i) {
        Kit::step(*emitter, clock, 0.05F * static_cast<float>(i));
        EXPECT_TRUE(emitter->hasLiveParticles());
    }
    Kit::step(*emitter, clock, 0.51F);
    EXPECT_EQ(emitter->getLiveParticleCount(), 0U);
    EXPECT_FALSE(emitter->hasLiveParticles());
    Kit::step(*emitter, clock, 5.0F);
    EXPECT_EQ(emitter->getLiveParticleCount(), 0U);
    // A clock set back (a window that does not continue the last) plays the burst again.
    clock = 0.0F;
    Kit::step(*emitter, clock, 0.01F);
    EXPECT_EQ(emitter->getLiveParticleCount(), 5U);
}

// Births still due count as life: before a delayed start, and between sparse births, but not once
// new particles are no longer allowed.
TEST(CPyroParticleEmitter, BirthsStillDueKeepAnEmitterAlive) {
    Kit kit("model");
    std::unique_ptr<IPyroParticleEmitter> delayed = kit.file->createEmitter("delayed");
    std::unique_ptr<IPyroParticleEmitter> sparse = kit.file->createEmitter("sparse");
    float clock = 0.0F;
    float sparseClock = 0.0F;
    bool sawSparseEmpty = false;
    for (int i = 1; i <= 120; ++i) {
        const float next = 0.025F * static_cast<float>(i);
        Kit::step(*delayed, clock, next);
        Kit::step(*sparse, sparseClock, next);
        sawSparseEmpty = sawSparseEmpty || sparse->getLiveParticleCount() == 0;
        EXPECT_TRUE(sparse->hasLiveParticles()) << next;
        if (next < 1.0F) {
            EXPECT_EQ(delayed->getLiveParticleCount(), 0U);
            EXPECT_TRUE(delayed->hasLiveParticles()) << next;
        } else if (next > 1.0F && next < 1.2F) {
            EXPECT_EQ(delayed->getLiveParticleCount(), 1U) << next;
        } else if (next > 1.21F) {
            EXPECT_FALSE(delayed->hasLiveParticles()) << next;
        }
    }
    EXPECT_TRUE(sawSparseEmpty);
    // Not allowed: the particles die out and nothing is due.
    for (int i = 121; i <= 140; ++i) {
        Kit::step(*sparse, sparseClock, 0.025F * static_cast<float>(i), {}, false);
    }
    EXPECT_EQ(sparse->getLiveParticleCount(), 0U);
    EXPECT_FALSE(sparse->hasLiveParticles());
}

// Premultiplied layers write their colour weighted by alpha; a BGRA device gets the bytes swapped.
TEST(CPyroParticleEmitter, WritesColourBytesAsTheBlendAndDeviceWant) {
    for (const bool rgba : {true, false}) {
        Kit kit("model", 0, rgba);
        std::unique_ptr<IPyroParticleEmitter> emitter = kit.file->createEmitter("premultiplied");
        float clock = 0.0F;
        Kit::step(*emitter, clock, 0.1F);
        const Quads quads = kit.draw(*emitter);
        ASSERT_EQ(quads.size(), 1U);
        // (1, 0.5, 0.25) x 0.5, alpha 0.5, rounded from 255ths.
        const std::array<std::uint8_t, 4> expected = rgba ? std::array<std::uint8_t, 4>{128, 64, 32, 128}
                                                          : std::array<std::uint8_t, 4>{32, 64, 128, 128};
        for (const auto& corner : quads[0].corners) {
            EXPECT_EQ(corner.color, expected);
        }
        EXPECT_EQ(quads[0].blend_source, 1);
        EXPECT_EQ(quads[0].blend_destination, 4);
    }
}

// The hook sees every new particle's unit direction once and its answer is the flight.
TEST(CPyroParticleEmitter, TransformHookTurnsNewParticles) {
    Kit kit("model");
    std::unique_ptr<IPyroParticleEmitter> emitter = kit.file->createEmitter("burst");
    struct Seen {
        int calls = 0;
        float length = 0.0F;
    } seen;
    emitter->setTransformHook(
        [](void* data, float direction[3]) {
            auto* const s = static_cast<Seen*>(data);
            ++s->calls;
            s->length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                  direction[2] * direction[2]);
            direction[0] = 0.0F;
            direction[1] = 0.0F;
            direction[2] = 1.0F;
        },
        &seen);
    float clock = 0.0F;
    Kit::step(*emitter, clock, 0.25F);
    emitter->setTransformHook(nullptr, &seen);
    Kit::step(*emitter, clock, 0.3F);
    EXPECT_EQ(seen.calls, 5);
    EXPECT_FLOAT_EQ(seen.length, 1.0F);
    // Speed 2 along +z for 0.3 s; y stays.
    for (const auto& quad : kit.draw(*emitter)) {
        const float z = (quad.corners[0].position[2] + quad.corners[2].position[2]) / 2.0F;
        const float y = (quad.corners[0].position[1] + quad.corners[2].position[1]) / 2.0F;
        EXPECT_NEAR(z, 0.6F, 1e-5);
        EXPECT_NEAR(y, 0.0F, 1e-5);
    }
}

// A pass holds the library's maximum: an emitter draws what fits, the next one nothing, and the next
// pass starts at quad 0 again. A vertex buffer that refuses the write gets no draw.
TEST(CPyroParticleEmitter, DrawsWithinThePassAndTheBudget) {
    Kit kit("model", 4);
    std::unique_ptr<IPyroParticleEmitter> first = kit.file->createEmitter("burst");
    std::unique_ptr<IPyroParticleEmitter> second = kit.file->createEmitter("burst");
    float a = 0.0F;
    float b = 0.0F;
    Kit::step(*first, a, 0.1F);
    Kit::step(*second, b, 0.1F);
    kit.device.clear();
    kit.library.beginFrame();
    EXPECT_EQ(first->draw(100, 0), 4U);
    EXPECT_EQ(second->draw(100, 0), 0U);
    kit.library.beginFrame();
    EXPECT_EQ(second->draw(3, 0), 3U);
    EXPECT_EQ(first->draw(100, 0), 1U);
    EXPECT_EQ(kit.device.calls(),
              (std::vector<std::string>{"setBlendMode 1 1", "setTexture 0 1", "drawQuads 0 4",
                                        "setBlendMode 1 1", "setTexture 0 1", "drawQuads 0 3",
                                        "setBlendMode 1 1", "setTexture 0 1", "drawQuads 3 1"}));
    kit.device.failWrites(true);
    kit.device.clear();
    kit.library.beginFrame();
    EXPECT_EQ(first->draw(100, 0), 0U);
    for (const std::string& call : kit.device.calls()) {
        EXPECT_EQ(call.find("drawQuads"), std::string::npos);
    }
}

// The same seed and the same frames give the same particles; an emitter without a seed takes a new
// one for each instance. Random values stay inside their ranges.
TEST(CPyroParticleEmitter, SeedsDecideTheRandomNumbers) {
    Kit kit("random");
    const auto run = [&kit](const char* name) {
        std::unique_ptr<IPyroParticleEmitter> emitter = kit.file->createEmitter(name);
        float clock = 0.0F;
        for (int i = 1; i <= 30; ++i) {
            Kit::step(*emitter, clock, static_cast<float>(i) / 60.0F, {0.0F, 0.0F, 0.0F});
        }
        return kit.draw(*emitter);
    };
    const auto same = [](const Quads& x, const Quads& y) {
        if (x.size() != y.size()) {
            return false;
        }
        for (std::size_t i = 0; i < x.size(); ++i) {
            for (std::size_t v = 0; v < 4; ++v) {
                if (x[i].corners[v].position != y[i].corners[v].position) {
                    return false;
                }
            }
        }
        return true;
    };
    const Quads seeded = run("seeded");
    ASSERT_GT(seeded.size(), 40U);
    EXPECT_TRUE(same(seeded, run("seeded")));
    EXPECT_FALSE(same(run("unseeded"), run("unseeded")));
    for (const auto& quad : seeded) {
        // Diagonal of a quad: side x sqrt 2, with the side's scale in [0.5, 2].
        const auto& p = quad.corners[0].position;
        const auto& q = quad.corners[2].position;
        const float diagonal = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
        EXPECT_GE(diagonal, 0.5F * std::sqrt(2.0F) - 1e-4F);
        EXPECT_LE(diagonal, 2.0F * std::sqrt(2.0F) + 1e-4F);
    }
}

// Times that are not finite or not positive move and bear nothing; a huge one is bounded by the
// layers' room, and all that it bore dies at once.
TEST(CPyroParticleEmitter, OddTimesAreHarmless) {
    Kit kit("model");
    std::unique_ptr<IPyroParticleEmitter> emitter = kit.file->createEmitter("sparse");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto& [clock, elapsed] : std::vector<std::array<float, 2>>{
             {nan, 0.1F}, {1.0F, nan}, {1.0F, -1.0F}, {1.0F, 0.0F}, {inf, inf}, {1.0F, inf}}) {
        emitter->moveAndEmit(clock, elapsed, 0, 0, 0, true);
        emitter->advance(clock, elapsed);
        EXPECT_EQ(emitter->getLiveParticleCount(), 0U) << clock << " " << elapsed;
    }
    emitter->moveAndEmit(1e30F, 1e30F, 0, 0, 0, true);
    EXPECT_EQ(emitter->getLiveParticleCount(), 256U);
    emitter->advance(1e30F, 1e30F);
    EXPECT_EQ(emitter->getLiveParticleCount(), 0U);
    // Colours that are not numbers write as 0.
    std::unique_ptr<IPyroParticleEmitter> lit = kit.file->createEmitter("premultiplied");
    lit->setColor(nan, inf, -inf, 1.0F);
    float clock = 0.0F;
    Kit::step(*lit, clock, 0.1F);
    const Quads quads = kit.draw(*lit);
    ASSERT_EQ(quads.size(), 1U);
    EXPECT_EQ(quads[0].corners[0].color, (std::array<std::uint8_t, 4>{0, 255, 0, 128}));
}

}  // namespace
