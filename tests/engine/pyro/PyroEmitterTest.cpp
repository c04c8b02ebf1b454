#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pyro/PyroEmitter.h"
#include "engine/pyro/PyroFileResource.h"
#include "engine/pyro/PyroLibraryResourceImpl.h"
#include "engine/resources/Resources.h"
#include "os/particles/IPyroParticleEmitter.h"
#include "os/particles/IPyroParticleLibrary.h"
#include "tests/engine/pyro/PyroTestFiles.h"

namespace {

using engine::Resources;
using engine::URI;
using engine::VertexDescription;
using engine::pyro::PyroEmitter;
using engine::pyro::PyroFileResource;
using engine::pyro::PyroLibraryResource;
using engine::pyro::PyroLibraryResourceImpl;

std::shared_ptr<PyroEmitter> emitterOf(const std::string& name) {
    kr::test::usePyroFiles();
    const auto file = Resources::instance().get<PyroFileResource>(URI("pyro", "model.pyro"));
    return file ? file->createEmitter(name) : nullptr;
}

std::shared_ptr<PyroLibraryResourceImpl> library() {
    return engine::casting::fast_cast<PyroLibraryResourceImpl>(
        Resources::instance().get<PyroLibraryResource>(PyroLibraryResource::libraryURI()));
}

std::string pythonList(const std::vector<float>& values) {
    std::string text = "[";
    for (const float v : values) {
        char number[32];
        std::snprintf(number, sizeof number, "%.9g, ", static_cast<double>(v));
        text += number;
    }
    return text + "]";
}

// The emitter's quads as the kit writes them into the library's vertex memory, read by the library's
// own vertex description.
std::vector<kr::test::DrawnQuad> drawInto(PyroLibraryResourceImpl& library, PyroEmitter& emitter) {
    library.getKitLibrary().beginFrame();
    library.resetBytesWritten();
    const std::uint32_t count = emitter.getKitEmitter()->draw(512, 0);
    const VertexDescription& layout = library.getVertexDescription();
    const std::uint32_t stride = layout.getStride();
    EXPECT_EQ(library.getBytesWritten(), count * 4 * stride);
    const std::uint32_t position = layout.getElement(VertexDescription::Slot_Vertex)->offset();
    const std::uint32_t color = layout.getElement(VertexDescription::Slot_Color)->offset();
    const std::uint32_t uv = layout.getElement(VertexDescription::Slot_TexCoord)->offset();
    std::vector<kr::test::DrawnQuad> quads(count);
    for (std::uint32_t q = 0; q < count; ++q) {
        for (std::uint32_t v = 0; v < 4; ++v) {
            const std::uint8_t* const vertex = library.getVertexMemory().data() + (q * 4 + v) * stride;
            std::memcpy(quads[q].positions[v].data(), vertex + position, 12);
            std::memcpy(quads[q].colors[v].data(), vertex + color, 4);
            std::memcpy(quads[q].uvs[v].data(), vertex + uv, 8);
        }
    }
    return quads;
}

// "fountain" through the engine: positions and air in the engine's space (y up), a slowed clock, an
// orientation that turns and scales every new direction, a colour and a tint. The kit's quads are
// where a model of the file's rules and the emitter's puts them.
TEST(PyroEmitter, UpdatesGiveWhatTheModelGives) {
    const std::shared_ptr<PyroEmitter> emitter = emitterOf("fountain");
    ASSERT_TRUE(emitter);
    const std::shared_ptr<PyroLibraryResourceImpl> lib = library();
    ASSERT_TRUE(lib);
    const float c = std::cos(0.5235988F);
    const float s = std::sin(0.5235988F);
    emitter->setOrientation({2 * c, 2 * s, 0, -2 * s, 2 * c, 0, 0, 0, 2});
    emitter->setDeltaTimeFactor(0.5F);
    emitter->setColor({0.8F, 0.9F, 1.0F, 0.6F});
    emitter->setParticleTint({0.5F, 1.0F, 1.0F, 1.0F});
    const Vector3<float> air{0.3F, 0.5F, -0.2F};
    const float dt = 1.0F / 50.0F;
    std::vector<float> clocks;
    std::vector<float> positions;
    std::vector<int> samples;
    for (const double at : {0.2, 0.6, 1.0, 1.4, 1.8, 2.2, 2.45}) {
        samples.push_back(static_cast<int>(std::lround(at / (dt * 0.5))) - 1);
    }
    std::vector<std::vector<kr::test::DrawnQuad>> drawn;
    for (int i = 0; i < 250; ++i) {
        const auto t = static_cast<float>(i) * dt;
        const Vector3<float> at{2.0F - 0.3F * t, 1.0F + 0.5F * t, -0.25F * t};
        emitter->setPosition(at);
        positions.insert(positions.end(), {at.x, at.y, at.z});
        emitter->update(dt, air);
        clocks.push_back(emitter->getClock());
        if (std::find(samples.begin(), samples.end(), i) != samples.end()) {
            drawn.push_back(drawInto(*lib, *emitter));
        }
    }
    std::string sampleList = "[";
    for (const int sample : samples) {
        sampleList += std::to_string(sample) + ", ";
    }
    sampleList += "]";
    // The model takes the engine's inputs and applies the emitter's rules itself: clock += dt x factor
    // in floats, y negated for the kit, the orientation as the transform hook.
    const std::string setup =
        "import numpy as np\n"
        "engine_clocks = " +
        pythonList(clocks) +
        "\n"
        "clocks, clock = [], np.float32(0)\n"
        "for i in range(250):\n"
        "    clock = np.float32(clock + np.float32(np.float32(1 / 50) * np.float32(0.5)))\n"
        "    clocks.append(float(clock))\n"
        "assert [np.float32(c) for c in clocks] == [np.float32(c) for c in engine_clocks], \\\n"
        "    'the emitter clock is not dt x factor summed in floats'\n"
        "flat = " +
        pythonList(positions) +
        "\n"
        "positions = [[flat[i], -flat[i + 1], flat[i + 2]] for i in range(0, len(flat), 3)]\n"
        "air = (0.3, -0.5, -0.2)\n"
        "c, s = np.cos(np.float32(0.5235988)), np.sin(np.float32(0.5235988))\n"
        "hook = [2 * c, 2 * s, 0, -2 * s, 2 * c, 0, 0, 0, 2]\n"
        "samples = " +
        sampleList + "\n";
    EXPECT_GT(kr::test::closestPyroEvent("model", setup, "'fountain', clocks, samples"), 1e-4);
    const auto model = kr::test::runPyroModel(
        "model", setup,
        "'fountain', clocks, positions, air=air, hook=hook, color=(0.8, 0.9, 1, 0.6), tint=(0.5, 1, 1, 1), "
        "samples=samples");
    ASSERT_EQ(model.size(), samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        kr::test::expectQuadsMatchModel(drawn[k], model.at(samples[k]),
                                        "frame " + std::to_string(samples[k]));
    }
}

// Ignoring the orientation leaves the file's directions as they are.
TEST(PyroEmitter, IgnoredOrientationTurnsNothing) {
    for (const bool ignores : {false, true}) {
        const std::shared_ptr<PyroEmitter> emitter = emitterOf("burst");
        ASSERT_TRUE(emitter);
        // A quarter turn about z: up (the kit's -y) becomes the kit's +x.
        emitter->setOrientation({0, 1, 0, -1, 0, 0, 0, 0, 1});
        emitter->setIgnoresOrientation(ignores);
        emitter->update(0.25F, {});
        const auto quads = drawInto(*library(), *emitter);
        ASSERT_EQ(quads.size(), 5U);
        const float x = (quads[0].positions[0][0] + quads[0].positions[2][0]) / 2;
        const float y = (quads[0].positions[0][1] + quads[0].positions[2][1]) / 2;
        // Speed 2 for a quarter second, in the engine's space.
        EXPECT_NEAR(x, ignores ? 0.0F : 0.5F, 1e-5) << ignores;
        EXPECT_NEAR(y, ignores ? 0.5F : 0.0F, 1e-5) << ignores;
    }
}

// A burst finishes once its particles have been gone for 0.4 s of its clock; the callback hears of it
// once, and again only after the clock starts the emitter anew.
TEST(PyroEmitter, BurstFinishesOnce) {
    const std::shared_ptr<PyroEmitter> emitter = emitterOf("burst");
    ASSERT_TRUE(emitter);
    std::vector<float> finishedAt;
    emitter->setFinishedCallback([&finishedAt](PyroEmitter& e) { finishedAt.push_back(e.getClock()); });
    float emptySince = -1.0F;
    for (int i = 1; i <= 120; ++i) {
        emitter->update(1.0F / 60.0F, {});
        const float clock = emitter->getClock();
        const std::uint32_t live = emitter->getKitEmitter()->getLiveParticleCount();
        if (clock < 0.49F) {
            EXPECT_EQ(live, 5U) << clock;
        }
        if (live == 0 && emptySince < 0.0F) {
            emptySince = clock;
        }
        EXPECT_EQ(emitter->isFinished(), emitter->getIdleTime() >= PyroEmitter::kFinishedAfter) << clock;
    }
    // The particles die at 0.5 s; the idle time counts from the frame they went.
    EXPECT_NEAR(emptySince, 0.5F, 0.02F);
    EXPECT_NEAR(emitter->getIdleTime(), emitter->getClock() - emptySince + 1.0F / 60.0F, 1e-4F);
    ASSERT_EQ(finishedAt.size(), 1U);
    EXPECT_NEAR(finishedAt[0], emptySince + 0.4F, 0.02F);

    emitter->setClock(0.0F);
    EXPECT_FALSE(emitter->isFinished());
    for (int i = 1; i <= 120; ++i) {
        emitter->update(1.0F / 60.0F, {});
    }
    EXPECT_EQ(finishedAt.size(), 2U);
    EXPECT_TRUE(emitter->isFinished());
}

TEST(PyroEmitter, ClockNeverGoesBelowZero) {
    const std::shared_ptr<PyroEmitter> emitter = emitterOf("burst");
    ASSERT_TRUE(emitter);
    for (int i = 0; i < 100; ++i) {
        emitter->update(0.1F, {});
    }
    ASSERT_TRUE(emitter->isFinished());
    const struct {
        float set;
        float clock;
    } cases[] = {{-3.0F, 0.0F}, {2.5F, 2.5F}, {std::numeric_limits<float>::quiet_NaN(), 0.0F}, {0.0F, 0.0F}};
    for (const auto& c : cases) {
        emitter->setClock(c.set);
        EXPECT_EQ(emitter->getClock(), c.clock);
        EXPECT_EQ(emitter->getIdleTime(), 0.0F);
        EXPECT_FALSE(emitter->isFinished());
    }
}

// Destroyed, the emitter stays a valid object: finished, without a name, radius or volume, and it
// keeps colours without handing them on.
TEST(PyroEmitter, DestroyedEmitterAnswersForNoKitEmitter) {
    const std::shared_ptr<PyroEmitter> emitter = emitterOf("fountain");
    ASSERT_TRUE(emitter);
    EXPECT_EQ(emitter->getName(), "fountain");
    EXPECT_GT(emitter->getContainerRadius(), 0.0F);
    EXPECT_FALSE(emitter->isVolumetric());
    EXPECT_FALSE(emitter->isFinished());
    emitter->destroy();
    EXPECT_EQ(emitter->getKitEmitter(), nullptr);
    EXPECT_TRUE(emitter->isFinished());
    EXPECT_EQ(emitter->getName(), "");
    EXPECT_EQ(emitter->getContainerRadius(), 0.0F);
    EXPECT_FALSE(emitter->isVolumetric());
    emitter->setColor({0.1F, 0.2F, 0.3F, 0.4F});
    emitter->setParticleTint({0.5F, 0.6F, 0.7F, 0.8F});
    EXPECT_EQ(emitter->getColor(), (Color<float>{0.1F, 0.2F, 0.3F, 0.4F}));
    EXPECT_EQ(emitter->getParticleTint(), (Color<float>{0.5F, 0.6F, 0.7F, 0.8F}));
    emitter->update(1.0F, {});
    EXPECT_EQ(emitter->getClock(), 0.0F);
    emitter->destroy();
}

}  // namespace
