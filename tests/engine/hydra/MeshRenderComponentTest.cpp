// The mesh render component as the default sub-system draws it: its material binding (textures kept
// across materials, a null binding without one), its mesh and bounds, and when it is renderable.

#include <memory>

#include <gtest/gtest.h>

#include "engine/hydra/MeshRenderComponent.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/NullMaterialBinding.h"
#include "engine/resources/TextureResource.h"
#include "tests/engine/hydra/RenderFixture.h"
#include "tests/support/RecordingMaterial.h"

namespace kr::test {
namespace {

using engine::BoundingBox;
using engine::hydra::MeshRenderComponent;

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
    const engine::MaterialBinding* const before = m->getMaterialBinding().get();
    m->setMaterial(first);
    EXPECT_EQ(m->getMaterialBinding().get(), before) << "the same material keeps its binding";
    m->setMaterial(second);
    EXPECT_NE(m->getMaterialBinding().get(), before);
    EXPECT_EQ(m->getMaterial(), second);
    EXPECT_EQ(m->getMaterialBinding()->getTexture(0), diffuse);
    EXPECT_EQ(m->getMaterialBinding()->getTexture(1), opacity);
    m->setMaterial(nullptr);
    EXPECT_NE(engine::NullMaterialBinding::fast_cast(m->getMaterialBinding().get()), nullptr);
    EXPECT_EQ(m->getMaterial(), nullptr);
    EXPECT_EQ(m->getMaterialBinding()->getTexture(1), opacity);
}

TEST_F(MeshRenderComponentTest, TheMeshBringsBoundsAndVisibility) {
    auto* const m = make("m")->addComponent<MeshRenderComponent>();
    EXPECT_FALSE(m->isVisible());
    const auto mesh = std::make_shared<BoxMesh>(BoundingBox({-1, -2, -3}, {4, 5, 6}));
    m->setMesh(mesh);
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(m->getBounds(), BoundingBox({-1, -2, -3}, {4, 5, 6}));
    m->setScale({-2, 1, 0.5F});
    BoundingBox local;
    m->getLocalBounds(local);
    EXPECT_EQ(local, BoundingBox({-2, -2, -1.5F}, {8, 5, 3})) << "a negative scale gives positive extents";
    EXPECT_EQ(m->getBounds(), BoundingBox({-1, -2, -3}, {4, 5, 6})) << "the mesh's own box has no scale";

    // The same mesh again refreshes nothing, even bounds that changed meanwhile.
    mesh->box = BoundingBox({0, 0, 0}, {1, 1, 1});
    m->setMesh(mesh);
    EXPECT_EQ(m->getBounds(), BoundingBox({-1, -2, -3}, {4, 5, 6}));
    m->setMesh(std::make_shared<BoxMesh>(std::nullopt));
    EXPECT_EQ(m->getBounds(), BoundingBox()) << "a mesh without bounds gives the empty box";
    EXPECT_TRUE(m->isVisible());
    m->setMesh(nullptr);
    EXPECT_FALSE(m->isVisible());
}

}  // namespace
}  // namespace kr::test
