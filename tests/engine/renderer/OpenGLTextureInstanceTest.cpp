/*
 * Checks how a texture instance derives its wrap, filter and effective transform from the texture
 * it shows, and how a user transform and an atlas marker combine with the scaling of the texture's
 * storage. The textures are built by hand with chosen picture and storage sizes, so no file is
 * loaded, and a log in swallow mode stands in for GL for the length of each test. Each test calls
 * refresh() on its instance before it reads the derived values.
 */
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "engine/renderer/AtlasedTextureMarker.h"
#include "engine/renderer/OpenGLTexture.h"
#include "engine/renderer/OpenGLTextureInstance.h"
#include "engine/resources/Resources.h"
#include "tests/support/GLCallLog.h"

namespace {

using engine::Matrix4;
using engine::OpenGLTexture;
using engine::OpenGLTextureInstance;

// Builds a texture whose storage may be larger than its picture. The storage transform is set just
// when the sizes differ: 100 x 50 in 128 x 64 gives a scaling by 0.78125 on both axes, while equal
// sizes leave it unset.
std::shared_ptr<OpenGLTexture> texture(Vector2<int> size, Vector2<int> memory, bool mipmaps) {
    auto t = std::make_shared<OpenGLTexture>(nullptr);
    t->setSize(size);
    t->setMemorySize(memory);
    t->setOptions({0, mipmaps, false});
    if (size != memory) {
        t->setStorageTransform(Matrix4::scaling(static_cast<float>(size.x) / static_cast<float>(memory.x),
                                                static_cast<float>(size.y) / static_cast<float>(memory.y),
                                                1.0F));
    }
    return t;
}

TEST(OpenGLTextureInstance, ModesAndTransformsFollowTheTextureStorage) {
    const kr::test::GLCallLog log(kr::test::GLCallLog::Mode::Swallow);
    struct Case {
        Vector2<int> size;
        Vector2<int> memory;
        bool mipmaps;
        std::uint32_t wrap;
        std::uint32_t filter;
        std::optional<Matrix4> effective;
    };
    // The expected modes are 1 for wrap where the storage has power-of-two sides and the picture
    // fills it, else 0, and 3 for filter with mipmaps, else 1. The factor 100 / 128 = 50 / 64 =
    // 0.78125 is exact in a float, so the matrices can be compared for equality.
    const Case cases[] = {
        {{256, 128}, {256, 128}, false, 1, 1, std::nullopt},
        {{100, 100}, {100, 100}, true, 0, 3, std::nullopt},
        {{100, 50}, {128, 64}, false, 0, 1, Matrix4::scaling(0.78125F, 0.78125F, 1.0F)},
    };
    for (const Case& c : cases) {
        const auto t = texture(c.size, c.memory, c.mipmaps);
        OpenGLTextureInstance instance(nullptr, t);
        instance.refresh();
        EXPECT_EQ(instance.getWrap(), c.wrap);
        EXPECT_EQ(instance.getFilter(), c.filter);
        EXPECT_EQ(instance.getEffectiveTransform(), c.effective);
        EXPECT_EQ(instance.hasTransform(), c.effective.has_value());
        // The plain getter reports the user's part alone, so it stays at the default matrix even
        // in the third case, where the storage scaling already makes hasTransform() true.
        EXPECT_EQ(instance.getTransform(), Matrix4());
        EXPECT_EQ(instance.getTextureKey(), static_cast<std::uint32_t>(t->getId()));
        EXPECT_TRUE(instance.hasDependency(t));

        const Matrix4 user = Matrix4::translation(0.25F, 0.5F, 0.0F);
        instance.setTransform(user);
        EXPECT_TRUE(instance.hasTransform());
        EXPECT_EQ(instance.getTransform(), user);
        // The storage transform is the left factor. The order matters: swapping a scaling by
        // 0.78125 and an offset of 0.25 changes the translation part of the product.
        EXPECT_EQ(instance.getEffectiveTransform(), c.effective ? *c.effective * user : user);
        instance.clearTransform();
        EXPECT_EQ(instance.hasTransform(), c.effective.has_value());
        EXPECT_EQ(instance.getEffectiveTransform(), c.effective);
    }
}

TEST(OpenGLTextureInstance, AMarkerShowsItsSubTextureAndClonesKeepIt) {
    const kr::test::GLCallLog log(kr::test::GLCallLog::Mode::Swallow);
    const auto t = texture({100, 50}, {128, 64}, false);
    const auto marker = std::make_shared<engine::AtlasedTextureMarker>(
        nullptr, engine::URI("atlas://part"), t, std::make_shared<engine::Resource>(),
        Matrix4::translation(0.5F, 0.0F, 0.0F));
    auto instance = std::make_shared<OpenGLTextureInstance>(nullptr, t);
    instance->setMarker(marker);
    // This storage gives wrap 0 by itself, so the 1 read from the clone below shows that an
    // explicit mode survives both refresh() and cloning.
    instance->setWrap(1);
    instance->refresh();
    const Matrix4 expected = *t->getStorageTransform() * Matrix4::translation(0.5F, 0.0F, 0.0F);
    EXPECT_EQ(instance->getEffectiveTransform(), expected);
    // Clearing takes away the user's transform alone; the marker and the storage still contribute
    // one.
    instance->clearTransform();
    EXPECT_TRUE(instance->hasTransform());

    const auto copy = engine::casting::fast_cast<OpenGLTextureInstance>(instance->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, instance);
    // The clone points at the same marker object, not at a duplicate of it.
    EXPECT_EQ(copy->getMarker(), marker.get());
    EXPECT_EQ(copy->getWrap(), 1U);
    EXPECT_EQ(copy->getEffectiveTransform(), expected);
}

}  // namespace
