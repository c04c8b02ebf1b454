#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/particles/CPyroException.h"
#include "os/particles/CPyroFile.h"
#include "os/particles/CPyroParticleLibrary.h"
#include "os/particles/IPyroParticleEmitter.h"
#include "tests/support/MemoryPyroFileIO.h"
#include "tests/support/PyroFixtures.h"
#include "tests/support/Python.h"
#include "tests/support/RecordingPyroDevice.h"

namespace {

using kr::test::RecordingPyroDevice;
using PyroParticles::CPyroException;
using PyroParticles::CPyroParticleLibrary;
using PyroParticles::IPyroFile;
using PyroParticles::IPyroParticleEmitter;

class CPyroFileTest : public testing::Test {
protected:
    CPyroFileTest() : m_library(CPyroParticleLibrary::kVersion, 3) { m_library.init(&m_device, 0); }

    std::unique_ptr<IPyroFile> load(const std::string& fixture) {
        kr::test::MemoryPyroFileIO io(kr::test::pyroFixtureBytes(fixture));
        return m_library.loadFile(io);
    }

    // The calls that drawing the emitter "all" makes: one quad range a layer that has particles. Its
    // bursts come in the first call.
    std::vector<std::string> drawAll(IPyroParticleEmitter& emitter) {
        if (emitter.getLiveParticleCount() == 0) {
            emitter.moveAndEmit(0.1F, 0.1F, 0, 0, 0, true);
            emitter.advance(0.1F, 0.1F);
        }
        m_device.clear();
        m_library.beginFrame();
        EXPECT_EQ(emitter.draw(100, 0), 7U);
        return m_device.calls();
    }

    RecordingPyroDevice m_device;
    CPyroParticleLibrary m_library;
};

// Encoded pictures go to the device as the file holds them, raw ones as R, G, B, A bytes, discs as the
// pixels the format's formula gives; a shape without a picture makes none.
TEST_F(CPyroFileTest, MakesEachShapesTextureThroughTheDevice) {
    std::unique_ptr<IPyroFile> file = load("textures");
    m_device.clear();
    file->createTextures();
    const std::vector<std::string> expected = {
        "createBitmap encoded 75",  "createTexture 1x1x4 -> 1", "createBitmap raw 2x1",
        "createTexture 2x1x4 -> 2", "createBitmap raw 4x4",     "createTexture 4x4x4 -> 3",
        "createBitmap encoded 13",  "createTexture 1x1x4 -> 4",
    };
    ASSERT_EQ(m_device.calls().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The PNG's length is whatever its encoder made; the rest is exact.
        if (i == 0) {
            EXPECT_EQ(m_device.calls()[i].rfind("createBitmap encoded ", 0), 0U);
            continue;
        }
        EXPECT_EQ(m_device.calls()[i], expected[i]);
    }
    ASSERT_EQ(m_device.encoded().size(), 2U);
    EXPECT_EQ(m_device.encoded()[0].substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(m_device.encoded()[1], "not a picture");
    ASSERT_EQ(m_device.pictures().size(), 4U);
    EXPECT_EQ(m_device.pictures()[1].pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 128}));

    // The disc of size 4, hardness 0.5, from the format's words.
    const std::string disc = kr::test::runPython(
        "import numpy as np\n"
        "n, h = 4, 0.5\n"
        "c = (np.arange(n) + 0.5) / n * 2 - 1\n"
        "r = np.hypot(*np.meshgrid(c, c))\n"
        "a = np.clip((1 - r) / (1 - h), 0, 1)\n"
        "px = np.full((n, n, 4), 255, dtype=np.uint8)\n"
        "px[..., 3] = np.floor(a * 255 + 0.5).astype(np.uint8)\n"
        "print(px.tobytes().hex())\n");
    const std::vector<std::uint8_t>& pixels = m_device.pictures()[2].pixels;
    EXPECT_EQ(kr::test::toHex(pixels.data(), pixels.size()) + "\n", disc);
    EXPECT_EQ(m_device.liveTextures(), 4);

    // Made again (a lost context): the old ones go first.
    file->destroyTextures();
    EXPECT_EQ(m_device.liveTextures(), 0);
    file->createTextures();
    file->createTextures();
    EXPECT_EQ(m_device.liveTextures(), 4);
    file.reset();
    EXPECT_EQ(m_device.liveTextures(), 0);
}

// Each layer's range comes with its blend factors and its shape's texture; a layer without a texture
// (none named, none made) draws with none.
TEST_F(CPyroFileTest, EmittersDrawEachLayerWithItsBlendAndTexture) {
    std::unique_ptr<IPyroFile> file = load("textures");
    file->createTextures();
    std::unique_ptr<IPyroParticleEmitter> emitter = file->createEmitter("all");
    EXPECT_EQ(emitter->getName(), "all");
    EXPECT_TRUE(emitter->isVolumetric());
    EXPECT_FLOAT_EQ(emitter->getContainerRadius(), 3.5F);
    const std::vector<std::string> expected = {
        "setBlendMode 4 4", "setTexture 0 1", "drawQuads 0 1",  // picture
        "setBlendMode 4 1", "setTexture 0 2", "drawQuads 1 2",  // raw, additive
        "setBlendMode 1 4", "setTexture 0 3", "drawQuads 3 1",  // disc, premultiplied
        "setBlendMode 1 1", "setTexture 0 0", "drawQuads 4 1",  // a shape without a picture
        "setBlendMode 4 4", "setTexture 0 0", "drawQuads 5 1",  // no shape
        "setBlendMode 4 4", "setTexture 0 4", "drawQuads 6 1",  // the broken picture (this device makes it)
    };
    EXPECT_EQ(drawAll(*emitter), expected);

    // A device that makes no pictures leaves every layer without a texture.
    m_device.failBitmaps(true);
    file->createTextures();
    for (const std::string& call : drawAll(*emitter)) {
        if (call.rfind("setTexture", 0) == 0) {
            EXPECT_EQ(call, "setTexture 0 0");
        }
    }
    // An emitter that outlives its file draws on, without textures.
    m_device.failBitmaps(false);
    file->createTextures();
    file.reset();
    for (const std::string& call : drawAll(*emitter)) {
        if (call.rfind("setTexture", 0) == 0) {
            EXPECT_EQ(call, "setTexture 0 0");
        }
    }
}

TEST_F(CPyroFileTest, NamesItsEmittersAndRefusesOthers) {
    std::unique_ptr<IPyroFile> file = load("textures");
    EXPECT_EQ(file->getEmitterCount(), 2U);
    EXPECT_STREQ(file->getEmitterPrototypeName(0), "all");
    EXPECT_STREQ(file->getEmitterPrototypeName(1), "second");
    EXPECT_EQ(file->getEmitterPrototypeName(2), nullptr);
    EXPECT_EQ(file->getEmitterPrototypeName(0xFFFFFFFFU), nullptr);
    try {
        (void)file->createEmitter("third");
        ADD_FAILURE() << "made an emitter the file does not hold";
    } catch (const CPyroException& error) {
        EXPECT_EQ(error.getText(), "the file holds no emitter named \"third\"");
    }
    // Without a given radius the estimate: a quad of side 1 at the emitter.
    EXPECT_NEAR(file->createEmitter("second")->getContainerRadius(), 0.70710678, 1e-6);
}

}  // namespace
