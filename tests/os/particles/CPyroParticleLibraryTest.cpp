#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "os/particles/CPyroException.h"
#include "os/particles/CPyroParticleLibrary.h"
#include "os/particles/IPyroFile.h"
#include "os/particles/IPyroParticleEmitter.h"
#include "os/particles/graphics/VertexFormat.h"
#include "tests/support/MemoryPyroFileIO.h"
#include "tests/support/PyroFixtures.h"
#include "tests/support/RecordingPyroDevice.h"

namespace {

using kr::test::RecordingPyroDevice;
using PyroParticles::CPyroException;
using PyroParticles::CPyroParticleLibrary;

std::string refusal(std::uint32_t version, std::uint32_t flags) {
    try {
        const CPyroParticleLibrary library(version, flags);
    } catch (const CPyroException& error) {
        return error.getText();
    }
    return {};
}

// Every 1.1 build is served, nothing else; only the two vertex flags are known.
TEST(CPyroParticleLibrary, ServesVersionOneOneAndItsTwoFlags) {
    EXPECT_EQ(CPyroParticleLibrary::kVersion, 65807U);
    const struct {
        std::uint32_t version;
        std::uint32_t flags;
        const char* refused;  // a part of the text, or null when served
    } cases[] = {
        {65807, 3, nullptr},
        {(1U << 16U) | (1U << 8U), 0, nullptr},
        {(1U << 16U) | (1U << 8U) | 255U, 1, nullptr},
        {(1U << 16U) | (2U << 8U), 3, "serves version 1.1, not 1.2.0"},
        {(2U << 16U) | (1U << 8U) | 15U, 3, "not 2.1.15"},
        {(1U << 16U), 3, "not 1.0.0"},
        {0, 3, "not 0.0.0"},
        {65807, 4, "knows no flags 4"},
        {65807, 0x80000003U, "knows no flags 2147483648"},
    };
    for (const auto& c : cases) {
        const std::string text = refusal(c.version, c.flags);
        if (c.refused == nullptr) {
            EXPECT_EQ(text, "") << c.version << " " << c.flags;
        } else {
            EXPECT_NE(text.find(c.refused), std::string::npos) << text;
        }
    }
}

// The flags choose the vertex's parts; the kit asks the device for a buffer of 4 vertices a particle.
TEST(CPyroParticleLibrary, AsksTheDeviceForTheVerticesItsFlagsName) {
    namespace g = PyroParticles::PyroGraphics;
    const struct {
        std::uint32_t flags;
        std::uint32_t format;
        std::uint32_t stride;
    } cases[] = {
        {0, g::kVertexPosition, 12},
        {1, g::kVertexPosition | g::kVertexColor, 16},
        {2, g::kVertexPosition | g::kVertexTexCoord, 20},
        {3, 0x10009, 24},
    };
    for (const auto& c : cases) {
        RecordingPyroDevice device;
        CPyroParticleLibrary library(CPyroParticleLibrary::kVersion, c.flags);
        library.init(&device, 0);
        EXPECT_EQ(library.getVertexFormat(), c.format);
        EXPECT_EQ(g::vertexStride(c.format), c.stride);
        EXPECT_EQ(library.getMaxParticlesPerPass(), 512U);
        ASSERT_EQ(device.calls().size(), 1U);
        EXPECT_EQ(device.calls()[0], "createVertexBuffer 2048 1 " + std::to_string(c.format));
        EXPECT_EQ(device.memory().size(), 2048U * c.stride);
    }
}

TEST(CPyroParticleLibrary, RefusesABadInitialisation) {
    const auto refused = [](auto setUp, const char* part) {
        RecordingPyroDevice device;
        CPyroParticleLibrary library(CPyroParticleLibrary::kVersion, 3);
        try {
            setUp(library, device);
            ADD_FAILURE() << "accepted: " << part;
        } catch (const CPyroException& error) {
            EXPECT_NE(error.getText().find(part), std::string::npos) << error.getText();
        }
    };
    refused([](CPyroParticleLibrary& l, RecordingPyroDevice&) { l.init(nullptr, 0); }, "without a device");
    refused([](CPyroParticleLibrary& l, RecordingPyroDevice& d) { l.init(&d, 16385); }, "16385 particles");
    refused(
        [](CPyroParticleLibrary& l, RecordingPyroDevice& d) {
            l.init(&d, 0);
            l.init(&d, 0);
        },
        "initialised before");
    refused(
        [](CPyroParticleLibrary& l, RecordingPyroDevice& d) {
            d.failVertexBuffer(true);
            l.init(&d, 0);
        },
        "no vertex buffer");

    RecordingPyroDevice device;
    CPyroParticleLibrary library(CPyroParticleLibrary::kVersion, 3);
    library.init(&device, 16384);
    EXPECT_EQ(library.getMaxParticlesPerPass(), 16384U);
}

// After the release, files and emitters that are still alive draw nothing and touch no device.
TEST(CPyroParticleLibrary, ReleaseLeavesLiveEmittersDrawingNothing) {
    RecordingPyroDevice device;
    CPyroParticleLibrary library(CPyroParticleLibrary::kVersion, 3);
    library.init(&device, 0);
    kr::test::MemoryPyroFileIO io(kr::test::pyroFixtureBytes("model"));
    std::unique_ptr<PyroParticles::IPyroFile> file = library.loadFile(io);
    std::unique_ptr<PyroParticles::IPyroParticleEmitter> emitter = file->createEmitter("burst");
    emitter->moveAndEmit(0.1F, 0.1F, 0, 0, 0, true);
    emitter->advance(0.1F, 0.1F);
    library.beginFrame();
    EXPECT_EQ(emitter->draw(100, 0), 5U);

    library.release();
    device.clear();
    EXPECT_EQ(library.getMaxParticlesPerPass(), 0U);
    library.beginFrame();
    EXPECT_EQ(emitter->draw(100, 0), 0U);
    file->createTextures();
    EXPECT_TRUE(device.calls().empty());
}

}  // namespace
