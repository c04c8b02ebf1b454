/*
 * Checks what a texture reports as its memory use and when its GL name is deleted. The first test
 * compares byte counts worked out from size and options; the second counts logged GL calls while
 * one texture is released explicitly and another is merely destroyed.
 */
#include <memory>

#include <gtest/gtest.h>

#include "engine/renderer/OpenGLTexture.h"
#include "engine/resources/Resources.h"
#include "tests/support/GLCallLog.h"
#include "tests/support/HeadlessGL.h"

namespace {

using engine::OpenGLTexture;

std::shared_ptr<OpenGLTexture> texture(Vector2<int> memory, engine::TextureOptions options) {
    auto t = std::make_shared<OpenGLTexture>(nullptr);
    t->setMemorySize(memory);
    t->setOptions(options);
    return t;
}

TEST(OpenGLTexture, MemoryCountsStorageFormatAndMipmaps) {
    const kr::test::GLCallLog log(kr::test::GLCallLog::Mode::Swallow);
    const auto object = static_cast<std::int32_t>(sizeof(OpenGLTexture));
    // 64 x 64 x 4 is 16384 bytes, and the mipmap chain adds a third: 21845 after rounding down.
    // The object's own size is part of each figure.
    EXPECT_EQ(texture({64, 64}, {0, true, false})->getMemoryUsage(), 21845 + object);
    EXPECT_EQ(texture({128, 64}, {0, false, false})->getMemoryUsage(), 128 * 64 * 4 + object);
    EXPECT_EQ(texture({8, 8}, {4, false, false})->getMemoryUsage(), 64 + object);
    EXPECT_EQ(texture({8, 8}, {5, false, false})->getMemoryUsage(), object);
}

class OpenGLTextureNames : public kr::test::HeadlessGLTest {};

TEST_F(OpenGLTextureNames, TheNameGoesThroughTheTaskQueueOrAtOnceBeforeALoss) {
    kr::test::GLCallLog log;
    auto kept = std::make_shared<OpenGLTexture>(nullptr);
    auto dropped = std::make_shared<OpenGLTexture>(nullptr);
    EXPECT_EQ(log.count("glGenTextures"), 2U);
    ASSERT_NE(kept->getGLName(), 0U);
    // Gives the wrap a value first, so the check below proves that the release clears it.
    kept->setAppliedWrap(1);
    kept->releaseGLObject();
    EXPECT_EQ(kept->getGLName(), 0U);
    EXPECT_FALSE(kept->getAppliedWrap());
    EXPECT_EQ(log.count("glDeleteTextures"), 1U);

    // Destruction leaves the deletion waiting until flush(), unlike releaseGLObject(), which
    // deletes at once.
    dropped.reset();
    EXPECT_EQ(log.count("glDeleteTextures"), 1U);
    engine::Resources::instance().flush();
    ASSERT_EQ(log.count("glDeleteTextures"), 2U);
    kept.reset();
    engine::Resources::instance().flush();
    EXPECT_EQ(log.count("glDeleteTextures"), 2U);  // nothing left to delete
}

}  // namespace
