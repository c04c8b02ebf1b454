// The mesh render component as the default sub-system draws it: its material binding (textures kept
// across materials, a null binding without one), its mesh and bounds, when it is renderable, its
// texture units, the two material messages and its editable properties.

#include <memory>

#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/hydra/ChoiceFeature.h"
#include "engine/hydra/GameObject_GatherPropertiesMessage.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/Property.h"
#include "engine/hydra/SetMaterialByTypeMessage.h"
#include "engine/hydra/SetMaterialMessage.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/NullMaterialBinding.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "tests/engine/hydra/RenderFixture.h"
#include "tests/support/RecordingMaterial.h"

namespace kr::test {
namespace {

using engine::BoundingBox;
using engine::Property;
using engine::hydra::MeshRenderComponent;
using TexturePtr = std::shared_ptr<engine::TextureResource>;

class MeshRenderComponentTest : public RenderTest {};

TEST_F(MeshRenderComponentTest, ReplacingTheMaterialKeepsBothTextures) {
    auto* const m = make("m")->addComponent<MeshRenderComponent>();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->getMaterialBinding(), nullptr) << "a binding from the start";
    const auto first = std::make_shared<RecordingMaterial>();
    const auto second = std::make_shared<RecordingMaterial>();
    m->setMaterial(first);
    const auto diffuse = std::make_shared<engine::TextureResource>();
    const auto opacity = std::make_shared<engine::TextureResource>();
    m->getMaterialBinding()->setTexture(0, diffuse);
    m->getMaterialBinding()->setTexture(1, opacity);
    // The address is kept to tell whether setMaterial built a new binding or left the old one in
    // place.
    const engine::MaterialBinding* const before = m->getMaterialBinding().get();
    m->setMaterial(first);
    EXPECT_EQ(m->getMaterialBinding().get(), before) << "the same material keeps its binding";
    // Another material needs another binding, and the textures live in the binding, so both units
    // have to be carried over or the object would lose its textures at every change of material.
    m->setMaterial(second);
    EXPECT_NE(m->getMaterialBinding().get(), before);
    EXPECT_EQ(m->getMaterial(), second);
    EXPECT_EQ(m->getMaterialBinding()->getTexture(0), diffuse);
    EXPECT_EQ(m->getMaterialBinding()->getTexture(1), opacity);
    // Taking the material away installs a null binding instead of a null pointer, so callers can
    // go on using the binding without a check, and the textures wait there for the next material.
    m->setMaterial(nullptr);
    EXPECT_NE(engine::NullMaterialBinding::fast_cast(m->getMaterialBinding().get()), nullptr);
    EXPECT_EQ(m->getMaterial(), nullptr);
    EXPECT_EQ(m->getMaterialBinding()->getTexture(1), opacity);
}

TEST_F(MeshRenderComponentTest, TheMeshBringsBoundsAndVisibility) {
    auto* const m = make("m")->addComponent<MeshRenderComponent>();
    EXPECT_FALSE(m->isVisible());
    // The box is lopsided on every axis, so a swapped or mirrored extent would show in the
    // comparison.
    const auto mesh = std::make_shared<BoxMesh>(BoundingBox({-1, -2, -3}, {4, 5, 6}));
    m->setMesh(mesh);
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(m->getBounds(), BoundingBox({-1, -2, -3}, {4, 5, 6}));
    m->setScale({-2, 1, 0.5F});
    BoundingBox local;
    m->getLocalBounds(local);
    // The size of the scale counts and not its sign: x runs from -1 * 2 = -2 to 4 * 2 = 8 and is
    // not mirrored to -8 and 2. With 0.5 on z, -3 and 6 become -1.5 and 3.
    EXPECT_EQ(local, BoundingBox({-2, -2, -1.5F}, {8, 5, 3})) << "a negative scale gives positive extents";
    EXPECT_EQ(m->getBounds(), BoundingBox({-1, -2, -3}, {4, 5, 6})) << "the mesh's own box has no scale";

    // The same mesh again refreshes nothing, even bounds that changed meanwhile.
    mesh->box = BoundingBox({0, 0, 0}, {1, 1, 1});
    m->setMesh(mesh);
    EXPECT_EQ(m->getBounds(), BoundingBox({-1, -2, -3}, {4, 5, 6}));
    // A mesh that cannot tell its bounds resets the stored box instead of leaving the previous
    // mesh's box behind. Visibility depends on having a mesh, not on having bounds, so the
    // component stays visible.
    m->setMesh(std::make_shared<BoxMesh>(std::nullopt));
    EXPECT_EQ(m->getBounds(), BoundingBox()) << "a mesh without bounds gives the empty box";
    EXPECT_TRUE(m->isVisible());
    m->setMesh(nullptr);
    EXPECT_FALSE(m->isVisible());
}

TEST_F(MeshRenderComponentTest, TexturesGoOnTheirUnitsAndChangesAreHeard) {
    auto* const m = make("m")->addComponent<MeshRenderComponent>();
    const TexturePtr diffuse = std::make_shared<engine::TextureResource>();
    const TexturePtr opacity = std::make_shared<engine::TextureResource>();
    // The form without a unit number means unit 0, for setting and for getting alike.
    m->setTexture(diffuse);
    m->setTexture(1, opacity);
    EXPECT_EQ(m->getTexture(), diffuse);
    EXPECT_EQ(m->getTexture(1), opacity);
    // The component stores no copy of its own that could differ: the binding answers with the same
    // texture.
    EXPECT_EQ(m->getMaterialBinding()->getTexture(1), opacity);
    // A unit past the last one is ignored when set and reads as null, so valid units are 0 and 1.
    m->setTexture(2, diffuse);
    EXPECT_EQ(m->getTexture(2), nullptr) << "there are two units";
    m->setTexture(nullptr);
    EXPECT_EQ(m->getTexture(), nullptr);

    // A URI that does not load empties the unit.
    m->setTexture(engine::URI("nowhere://missing.png"), engine::TextureOptions{1, true, true});
    EXPECT_EQ(m->getTexture(), nullptr);
}

TEST_F(MeshRenderComponentTest, MaterialMessagesSwapTheMaterialAndKeepTheTextures) {
    engine::hydra::GameObject* const object = make("m");
    auto* const m = object->addComponent<MeshRenderComponent>();
    const auto opaque = std::make_shared<RecordingMaterial>();
    opaque->properties.blend_mode = 0;
    const auto transparent = std::make_shared<RecordingMaterial>();
    transparent->properties.blend_mode = 1;
    const auto other = std::make_shared<RecordingMaterial>();
    other->properties.blend_mode = 0;
    const TexturePtr diffuse = std::make_shared<engine::TextureResource>();
    // Set before there is a material, so the texture starts out in the null binding and has to
    // survive every change of material below.
    m->setTexture(diffuse);

    // The material the component has before the message, and the one it must have afterwards.
    struct Case {
        std::shared_ptr<RecordingMaterial> present;
        std::shared_ptr<RecordingMaterial> expected;
    };
    // By the blend mode of the present material: 0 takes the opaque one, any other the transparent.
    for (const Case& c : std::vector<Case>{{other, opaque}, {transparent, transparent}, {opaque, opaque}}) {
        // The first case swaps: a blend mode of 0 picks the opaque material in place of other. In
        // the remaining two the choice is the material already present, so nothing may change.
        m->setMaterial(c.present);
        engine::hydra::SetMaterialByTypeMessage byType(opaque, transparent);
        object->sendMessage(&byType);
        EXPECT_EQ(m->getMaterial(), c.expected);
        EXPECT_EQ(m->getTexture(), diffuse);
    }
    // This message replaces the material whatever its blend mode. The braces matter: with
    // parentheses the line would declare a function with a parameter named other.
    engine::hydra::SetMaterialMessage set{std::shared_ptr<engine::Material>(other)};
    object->sendMessage(&set);
    EXPECT_EQ(m->getMaterial(), other);
    EXPECT_EQ(m->getTexture(), diffuse);

    // Without a material the by-type message changes nothing.
    m->setMaterial(nullptr);
    engine::hydra::SetMaterialByTypeMessage ignored(opaque, transparent);
    object->sendMessage(&ignored);
    EXPECT_EQ(m->getMaterial(), nullptr);
    EXPECT_EQ(m->getTexture(), diffuse);
}

TEST_F(MeshRenderComponentTest, SevenPropertiesInOneCategoryTheRenderComponentsFirst) {
    engine::hydra::GameObject* const object = make("m");
    auto* const m = object->addComponent<MeshRenderComponent>();
    const auto mesh = std::make_shared<BoxMesh>(BoundingBox({-1, -1, -1}, {1, 1, 1}));
    m->setMesh(mesh);
    const TexturePtr opacity = std::make_shared<engine::TextureResource>();
    // The opacity unit is filled and the diffuse one left empty, so the checks at the end see both
    // a property with a resource and one without.
    m->setTexture(1, opacity);
    Property root;
    // The components write into root while they handle the message, so root must outlive the send.
    engine::hydra::GameObject_GatherPropertiesMessage gather(&root);
    object->sendMessage(&gather);
    ASSERT_EQ(root.getChildren().size(), 1U) << "one category";
    const Property& category = *root.getChildren()[0];
    EXPECT_EQ(category.getName(), "engine::hydra::MeshRenderComponent");
    EXPECT_EQ(category.getOwner(), m);
    // Names are collected in their order, as the positions 4 to 6 used below rely on it: the
    // inherited properties come first, then the mesh and the two textures.
    std::vector<std::string> names;
    for (const auto& child : category.getChildren()) {
        names.push_back(child->getName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Scale", "Color", "Billboard Mode", "Inherits Color", "Mesh",
                                               "Diffuse Texture", "Opacity Texture"}));
    // Reads the resource held by the property at position i and checks on the way that the
    // property is read-only. A value of another type gives a null held pointer, while an empty
    // texture is a held null resource, so the two cases stay apart.
    const auto resource = [&category](std::size_t i) {
        const auto* const held =
            std::get_if<std::shared_ptr<engine::Resource>>(&category.getChildren()[i]->getValue());
        EXPECT_NE(held, nullptr);
        EXPECT_FALSE(category.getChildren()[i]->isWritable());
        // EXPECT_NE does not end the lambda, so the pointer is checked again before it is
        // followed.
        return held == nullptr ? nullptr : *held;
    };
    EXPECT_EQ(resource(4), mesh);
    // The property is listed even though no diffuse texture is set; its value is a null resource.
    EXPECT_EQ(resource(5), nullptr);
    EXPECT_EQ(resource(6), opacity);
}

// The name decides and the first entry wins: the second "Viewplane Aligned" is dropped along with
// its value 5, and the choice keeps 1.
TEST(ChoiceFeature, AChoiceOfANamePresentIsNotAddedAgain) {
    engine::ChoiceFeature<int> choices;
    choices.addChoice("No Billboarding", 0)
        .addChoice("Viewplane Aligned", 1)
        .addChoice("Viewplane Aligned", 5);
    const std::vector<engine::ChoiceFeature<int>::Choice> expected = {{"No Billboarding", 0},
                                                                      {"Viewplane Aligned", 1}};
    EXPECT_EQ(choices.getChoices(), expected);
    // An editor that shows the choices offers nothing else: no value needs correcting.
    const engine::ValidationFeature& validation = choices;
    // 7 is the value of neither choice, yet correct reports no change and leaves it as it is.
    Property::Value value = Property::Plain(7);
    EXPECT_FALSE(validation.correct(value));
    EXPECT_EQ(value, Property::Value(Property::Plain(7)));
}

}  // namespace
}  // namespace kr::test
