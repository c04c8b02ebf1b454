/*
 * Exercises the texture slots that MaterialBinding provides, mostly through NullMaterialBinding,
 * and the copying of textures from one binding to another. InstancedTexture makes instances that
 * remember their origin, which lets the tests tell a new instance from the shared original. The
 * last test sends each kind of constant to a null binding, which must drop it without a message.
 */
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/NullMaterialBinding.h"
#include "engine/resources/TextureResource.h"
#include "tests/support/InstancedTexture.h"
#include "tests/support/RecordingMaterial.h"

namespace {

using kr::test::InstancedTexture;

TEST(MaterialBinding, TwoSlotsAndNoOthers) {
    engine::NullMaterialBinding binding;
    auto texture = std::make_shared<engine::TextureResource>();
    dbg::PrintCapture capture;
    // The valid units are 0 and 1, so 2 is the first one past the end and -1 the last one before
    // the start. Both are refused on writing and read back as null.
    binding.setTexture(2, texture);
    binding.setTexture(-1, texture);
    EXPECT_TRUE(capture.contains("MaterialBinding::setTexture - WARNING - there is no texture unit 2"));
    EXPECT_EQ(binding.getTexture(2), nullptr);
    EXPECT_EQ(binding.getTexture(-1), nullptr);
    binding.setTexture(1, texture);
    EXPECT_EQ(binding.getTexture(1), texture);
    // Neither of the refused units was wrapped or clamped into slot 0.
    EXPECT_EQ(binding.getTexture(0), nullptr);
}

// Each copy gets instances of its own, so that bindings set texture parameters apart; an empty slot
// empties the target's. A texture that makes no instances is shared.
TEST(MaterialBinding, CopiesGiveTheTargetNewInstances) {
    const auto material = std::make_shared<kr::test::RecordingMaterial>();
    const auto source = material->createBinding();
    EXPECT_EQ(source->getMaterial(), material);
    const auto diffuse = std::make_shared<InstancedTexture>();
    source->setTexture(0, diffuse);

    engine::NullMaterialBinding target;
    const auto stale = std::make_shared<InstancedTexture>();
    // The source has nothing in slot 1, so this texture must be gone after the copy and not
    // survive as a leftover.
    target.setTexture(1, stale);
    source->copyTexturesTo(target);
    const auto copied = std::dynamic_pointer_cast<InstancedTexture>(target.getTexture(0));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, diffuse);
    EXPECT_EQ(copied->origin(), diffuse.get());
    EXPECT_EQ(target.getTexture(1), nullptr);
    // Only textures are copied, and the target does not take over the source's material.
    EXPECT_EQ(target.getMaterial(), nullptr);

    const auto plain = std::make_shared<engine::TextureResource>();
    source->setTexture(1, plain);
    engine::NullMaterialBinding other;
    // cloneTexturesTo follows the same rule as copyTexturesTo. The earlier instance is still held,
    // so a different pointer proves that a second one was made.
    source->cloneTexturesTo(other);
    EXPECT_EQ(other.getTexture(1), plain);
    EXPECT_NE(other.getTexture(0), copied);
}

TEST(MaterialBinding, ANullBindingIgnoresEveryConstant) {
    engine::NullMaterialBinding binding;
    const Vector4<float> rows[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    dbg::PrintCapture capture;
    binding.setNamedConstant("i", 1);
    binding.setNamedConstant("f", 1.5F);
    binding.setNamedConstant("c", Color<float>{1, 0, 0, 1});
    binding.setNamedConstant("v2", Vector2<float>{1, 2});
    binding.setNamedConstant("v3", Vector3<float>{1, 2, 3});
    binding.setNamedConstant("v4", rows, 2);
    // With three arguments this picks the array overload, which must accept a null pointer when
    // the count is 0.
    binding.setNamedConstant("none", nullptr, 0);
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_NE(engine::NullMaterialBinding::exact_cast(&binding), nullptr);
    EXPECT_NE(engine::MaterialBinding::fast_cast(&binding), nullptr);
}

}  // namespace
