#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pyro/PyroLibraryResourceImpl.h"
#include "engine/pyro/PyroResourceLoader.h"
#include "engine/pyro/PyroTexture.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "os/particles/IPyroParticleLibrary.h"
#include "os/particles/graphics/CBitmap.h"
#include "os/particles/graphics/ITexture.h"
#include "os/particles/graphics/IVertexBuffer2.h"
#include "tests/engine/pyro/PyroTestFiles.h"
#include "tests/support/Python.h"
#include "tests/support/RecordingMeshBuffer.h"
#include "tests/support/RecordingTextureLoader.h"

namespace {

using engine::Resources;
using engine::URI;
using engine::VertexDescription;
using engine::pyro::PyroLibraryResource;
using engine::pyro::PyroLibraryResourceImpl;
namespace graphics = PyroParticles::PyroGraphics;

std::shared_ptr<PyroLibraryResourceImpl> theLibrary() {
    kr::test::usePyroFiles();
    return engine::casting::fast_cast<PyroLibraryResourceImpl>(
        Resources::instance().get<PyroLibraryResource>(PyroLibraryResource::libraryURI()));
}

// A library of its own, for operations that change what the device keeps.
std::shared_ptr<PyroLibraryResourceImpl> ownLibrary() {
    kr::test::usePyroFiles();
    return PyroLibraryResourceImpl::create(
        Resources::instance(), &engine::pyro::PyroResourceLoader::instance(), URI("test", "library"));
}

// With the kit made for 1.1.15 and the flags 3: vertices of position, colour and texture coordinate,
// 512 particles a pass, their vertex memory, and the quads' indices in the shared index buffer.
TEST(PyroLibraryResourceImpl, SizesItsMemoryForTheKitsPass) {
    const std::shared_ptr<PyroLibraryResourceImpl> library = theLibrary();
    ASSERT_TRUE(library);
    EXPECT_EQ(library, theLibrary());
    EXPECT_EQ(library->getURI(), URI("builtin://pyro_library"));
    EXPECT_EQ(library->getKitLibrary().getMaxParticlesPerPass(), 512U);

    const VertexDescription& description = library->getVertexDescription();
    EXPECT_EQ(description.getStride(), 24U);
    const struct {
        std::size_t slot;
        VertexDescription::DataType type;
        std::uint32_t count;
        std::uint32_t offset;
    } elements[] = {
        {VertexDescription::Slot_Vertex, VertexDescription::DataType_F32, 3, 0},
        {VertexDescription::Slot_Color, VertexDescription::DataType_U8, 4, 12},
        {VertexDescription::Slot_TexCoord, VertexDescription::DataType_F32, 2, 16},
    };
    for (const auto& e : elements) {
        ASSERT_TRUE(description.has(e.slot)) << e.slot;
        EXPECT_EQ(*description.getElement(e.slot),
                  VertexDescription::Element::make(e.type, e.count, e.offset));
    }
    EXPECT_FALSE(description.has(VertexDescription::Slot_Normal));
    EXPECT_EQ(library->getVertexMemory().size(), 49152U);

    auto* const indices = dynamic_cast<kr::test::RecordingMeshBuffer*>(library->getIndexBuffer().get());
    ASSERT_NE(indices, nullptr);
    EXPECT_TRUE(library->hasDependency(library->getIndexBuffer()));
    EXPECT_EQ(indices->lastKind(), engine::HardwareMeshBuffer::Kind_Index);
    EXPECT_EQ(indices->lastUsage(), engine::HardwareMeshBuffer::Usage_Static);
    const std::string expected = kr::test::runPython(
        "import numpy as np\n"
        "i = np.arange(512)[:, None] * 4\n"
        "print((i + np.array([0, 2, 3, 0, 1, 2])).astype('<u2').tobytes().hex())\n");
    EXPECT_EQ(kr::test::toHex(indices->store().data(), indices->store().size()) + "\n", expected);
    EXPECT_EQ(indices->store().size(), 6144U);
}

// The layout follows the format flags, each part after the one before.
TEST(PyroLibraryResourceImpl, LaysOutTheVerticesTheKitAsksFor) {
    const std::shared_ptr<PyroLibraryResourceImpl> library = ownLibrary();
    ASSERT_TRUE(library);
    const struct {
        std::uint32_t flags;
        std::uint32_t stride;
        int vertex, normal, color, texCoord;  // offsets, -1 for absent
    } cases[] = {
        {0x1, 12, 0, -1, -1, -1},
        {0x10009, 24, 0, -1, 12, 16},
        {0x1 | 0x4 | 0x10 | 0x8 | 0x10000, 40, 0, 16, 28, 32},
        {0x10000, 8, -1, -1, -1, 0},
        {0x4 | 0x8, 8, -1, -1, 4, -1},
    };
    for (const auto& c : cases) {
        std::unique_ptr<graphics::IVertexBuffer2> buffer;
        EXPECT_EQ(library->createVertexBuffer(buffer, 100, 1, c.flags), 0);
        EXPECT_TRUE(buffer);
        const VertexDescription& d = library->getVertexDescription();
        EXPECT_EQ(d.getStride(), c.stride) << c.flags;
        const auto offset = [&d](std::size_t slot) {
            return d.has(slot) ? static_cast<int>(d.getElement(slot)->offset()) : -1;
        };
        EXPECT_EQ(offset(VertexDescription::Slot_Vertex), c.vertex) << c.flags;
        EXPECT_EQ(offset(VertexDescription::Slot_Normal), c.normal) << c.flags;
        EXPECT_EQ(offset(VertexDescription::Slot_Color), c.color) << c.flags;
        EXPECT_EQ(offset(VertexDescription::Slot_TexCoord), c.texCoord) << c.flags;
    }
}

// Encoded pictures decode as the engine decodes PNG (bottom row first); raw pixels are borrowed as
// R, G, B, A; a texture is made from them through the manager's "image" loaders.
TEST(PyroLibraryResourceImpl, MakesBitmapsAndTextures) {
    const std::shared_ptr<PyroLibraryResourceImpl> library = ownLibrary();
    ASSERT_TRUE(library);
    const std::string png = kr::test::fromHex(kr::test::runPython(
        "import struct, zlib\n"
        "def chunk(t, d):\n"
        "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "rows = [bytes([0, 255, 0, 0, 255, 0, 255, 0, 255]), bytes([0, 0, 0, 255, 255, 255, 255, 255, "
        "128])]\n"
        "data = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 2, 2, 8, 6, 0, 0, 0))\n"
        "data += chunk(b'IDAT', zlib.compress(b''.join(rows))) + chunk(b'IEND', b'')\n"
        "print(data.hex())\n"));
    std::unique_ptr<graphics::CBitmap> bitmap;
    ASSERT_EQ(library->createBitmap(bitmap, png.data(), static_cast<std::uint32_t>(png.size()), 0, 1), 0);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getWidth(), 2U);
    EXPECT_EQ(bitmap->getHeight(), 2U);
    EXPECT_EQ(bitmap->getBytesPerPixel(), 4U);
    // The file's second row (blue, half-transparent white) comes first.
    EXPECT_EQ(
        std::vector<std::uint8_t>(bitmap->getPixels(), bitmap->getPixels() + bitmap->getByteCount()),
        (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 255, 255, 128, 255, 0, 0, 255, 0, 255, 0, 255}));

    std::unique_ptr<graphics::CBitmap> refused;
    EXPECT_EQ(library->createBitmap(refused, "not a picture", 13, 0, 1), -1);
    EXPECT_EQ(library->createBitmap(refused, nullptr, 13, 0, 1), -1);
    EXPECT_FALSE(refused);

    const std::uint8_t raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::unique_ptr<graphics::CBitmap> borrowed;
    ASSERT_EQ(library->createBitmap(borrowed, raw, 2, 1, 0), 0);
    EXPECT_EQ(borrowed->getPixels(), raw);
    EXPECT_EQ(borrowed->getBytesPerPixel(), 4U);

    kr::test::RecordingTextureLoader& loader = kr::test::RecordingTextureLoader::instance();
    loader.clear();
    std::unique_ptr<graphics::ITexture> texture;
    ASSERT_EQ(library->createTexture(texture, *borrowed), 0);
    const auto* const made = dynamic_cast<engine::pyro::PyroTexture*>(texture.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getTexture()->getSize(), (Vector2<int>{2, 1}));
    ASSERT_EQ(loader.pictures().size(), 1U);
    EXPECT_EQ(loader.pictures()[0].bits_per_pixel, 32U);
    EXPECT_EQ(loader.pictures()[0].pixels, std::vector<std::uint8_t>(raw, raw + 8));
    EXPECT_EQ(loader.pictures()[0].options, (engine::TextureOptions{5, true, false}));
    EXPECT_EQ(loader.liveTextures(), 1);
    texture.reset();
    EXPECT_EQ(loader.liveTextures(), 0);

    loader.setFailing(true);
    EXPECT_EQ(library->createTexture(texture, *borrowed), -1);
    EXPECT_FALSE(texture);
    loader.setFailing(false);
    EXPECT_EQ(library->isRGBA(), 1);
}

}  // namespace
