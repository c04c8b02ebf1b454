/*
 * Checks that a MaterialGroup passes textures and constants on to its member bindings, and how it
 * keeps the list of them. Members made by recordingBinding() write down each constant as text, so
 * the tests can compare both the values and their order. Textures differ from constants in that
 * the group keeps the original for itself and gives each member an instance of its own.
 */
#include <gtest/gtest.h>

#include "engine/resources/MaterialGroup.h"
#include "engine/resources/NullMaterialBinding.h"
#include "tests/support/InstancedTexture.h"
#include "tests/support/RecordingMaterial.h"

namespace {

using kr::test::InstancedTexture;
using kr::test::RecordingMaterialBinding;

// The cast is not checked at run time, so it holds only while RecordingMaterial creates bindings
// of exactly this kind. The material goes out of scope here and lives on through the binding.
std::shared_ptr<RecordingMaterialBinding> recordingBinding() {
    const auto material = std::make_shared<kr::test::RecordingMaterial>();
    return std::static_pointer_cast<RecordingMaterialBinding>(material->createBinding());
}

TEST(MaterialGroup, MembersAreKeptOnceInTheirOrder) {
    engine::MaterialGroup group;
    const auto a = recordingBinding();
    const auto b = std::make_shared<engine::NullMaterialBinding>();
    group.addBinding(a);
    group.addBinding(b);
    // Adding a member again neither duplicates nor moves it, and null is not stored, so four calls
    // leave a and b.
    group.addBinding(a);
    group.addBinding(nullptr);
    EXPECT_EQ(group.getBindings(), (std::vector<std::shared_ptr<engine::MaterialBinding>>{a, b}));
    // This binding was never added, so removing it must leave the list as it was.
    group.removeBinding(recordingBinding());
    EXPECT_EQ(group.getBindings().size(), 2U);
    group.removeBinding(a);
    EXPECT_EQ(group.getBindings(), (std::vector<std::shared_ptr<engine::MaterialBinding>>{b}));
    group.clearBindings();
    EXPECT_TRUE(group.getBindings().empty());
}

TEST(MaterialGroup, EachMemberGetsItsOwnInstanceOfATexture) {
    engine::MaterialGroup group;
    const auto a = recordingBinding();
    const auto b = recordingBinding();
    group.addBinding(a);
    group.addBinding(b);
    const auto texture = std::make_shared<InstancedTexture>();
    group.setTexture(1, texture);
    EXPECT_EQ(group.getTexture(1), texture);
    const auto ta = std::dynamic_pointer_cast<InstancedTexture>(a->getTexture(1));
    const auto tb = std::dynamic_pointer_cast<InstancedTexture>(b->getTexture(1));
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    EXPECT_NE(ta, texture);
    EXPECT_NE(tb, texture);
    // Two members must not share an instance, or a texture parameter set through one would show in
    // the other.
    EXPECT_NE(ta, tb);
    EXPECT_EQ(ta->origin(), texture.get());
    EXPECT_EQ(tb->origin(), texture.get());
    EXPECT_EQ(a->getTexture(0), nullptr);

    // Null has no instance to make, so it empties the slot in the group and in its members.
    group.setTexture(1, nullptr);
    EXPECT_EQ(group.getTexture(1), nullptr);
    EXPECT_EQ(a->getTexture(1), nullptr);
    EXPECT_EQ(b->getTexture(1), nullptr);
    // There is no unit 5, and the texture must not end up in slot 0 instead.
    group.setTexture(5, texture);
    EXPECT_EQ(a->getTexture(0), nullptr);
}

TEST(MaterialGroup, ConstantsReachEveryMemberInOrder) {
    engine::MaterialGroup group;
    const auto a = recordingBinding();
    const auto b = recordingBinding();
    group.addBinding(a);
    // A member that ignores constants stands between the two recorders, to show that the later one
    // is still reached.
    group.addBinding(std::make_shared<engine::NullMaterialBinding>());
    group.addBinding(b);
    const Vector4<float> rows[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    group.setNamedConstant("count", 3);
    group.setNamedConstant("alpha", 0.5F);
    group.setNamedConstant("tint", Color<float>{1, 0.25F, 0, 1});
    group.setNamedConstant("uv", Vector2<float>{2, 3});
    group.setNamedConstant("light", Vector3<float>{0, 1, 2});
    group.setNamedConstant("bones", rows, 2);
    // Each line holds the type, the name and the values. An array puts commas within a row and a
    // space between rows, so the two rows of bones read as 1,2,3,4 5,6,7,8.
    const std::vector<std::string> expected{
        "i32 count 3", "f32 alpha 0.5",   "colorf tint 1 0.25 0 1",
        "v2f uv 2 3",  "v3f light 0 1 2", "v4f[] bones 1,2,3,4 5,6,7,8",
    };
    EXPECT_EQ(a->constants, expected);
    EXPECT_EQ(b->constants, expected);

    // A group without members accepts a constant and simply has nobody to give it to.
    engine::MaterialGroup empty;
    empty.setNamedConstant("count", 3);
}

}  // namespace
