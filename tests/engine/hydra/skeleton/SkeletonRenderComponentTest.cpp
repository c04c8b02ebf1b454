// Skeleton render components: mesh entries and default materials by the meshes' opacity maps,
// textures and materials given to every mesh, the bounds of the pose and the skinning palette.

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/GameObject.h"
#include "engine/hydra/RenderComponentRecord.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonComponentSystem.h"
#include "engine/hydra/skeleton/SkeletonRenderComponent.h"
#include "engine/hydra/skeleton/SkeletonRenderComponentSubSystem.h"
#include "engine/hydra/skeleton/SkeletonResourceInstance.h"
#include "engine/math/BoundingBox.h"
#include "engine/math/Matrix3.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MaterialGroup.h"
#include "engine/resources/MaterialProperties.h"
#include "tests/engine/hydra/skeleton/SkeletonFixture.h"
#include "tests/support/InstancedTexture.h"
#include "tests/support/RecordingMaterial.h"

namespace {

using engine::MaterialBinding;
using engine::hydra::AnimationOptions;
using engine::hydra::SkeletonComponent;
using engine::hydra::SkeletonMeshEntry;
using engine::hydra::SkeletonRenderComponent;
using kr::test::SkeletonTest;
using kr::test::modelpb::ModelFile;

void addMaterial(ModelFile& file, const std::string& name,
                 const std::vector<std::pair<std::string, int>>& maps) {
    auto* const material = file.add_materials();
    material->set_name(name);
    for (const auto& [usage, target] : maps) {
        auto* const map = material->add_maps();
        map->set_usage(usage);
        map->set_material(target);
    }
}

void addMesh(ModelFile& file, const std::string& name, int material, const std::vector<std::string>& bones) {
    auto* const mesh = kr::test::addModelMesh(file, name, 3, bones);
    mesh->add_material_bindings(material);
    mesh->mutable_triangle_groups(0)->set_material(0);
}

// The chain with three meshes: "plain" on Arm (no opacity map), "skin" on Root and Arm (its opacity
// map is its diffuse map) and "cut" on Hand (an opacity map of its own).
ModelFile meshedModelFile() {
    ModelFile file = kr::test::animatedModelFile();
    addMaterial(file, "colour", {});
    addMaterial(file, "alpha", {});
    addMaterial(file, "plain", {{"Diffuse Color", 0}});
    addMaterial(file, "glass", {{"Diffuse Color", 0}, {"Opacity", 0}});
    addMaterial(file, "split", {{"Diffuse Color", 0}, {"Opacity", 1}});
    addMesh(file, "plain", 2, {"Arm"});
    addMesh(file, "skin", 3, {"Root", "Arm"});
    addMesh(file, "cut", 4, {"Hand"});
    return file;
}

class SkeletonRenderComponentTest : public SkeletonTest {
protected:
    void SetUp() override {
        SkeletonTest::SetUp();
        resource = skeletonOf(meshedModelFile());
        ASSERT_NE(resource, nullptr);
    }

    // A skeleton with a render component; the sub-system files it at the next frame.
    SkeletonRenderComponent* character(const std::string& label = "c") {
        SkeletonComponent* const component = skeleton(resource, label);
        animated = component;
        auto* const render = component->getGameObjectPointer()->addComponent<SkeletonRenderComponent>();
        steps(1);
        return render;
    }

    [[nodiscard]] static const kr::test::InstancedTexture* originOf(const MaterialBinding& binding,
                                                                    int slot) {
        const auto texture = binding.getTexture(slot);
        const auto* const instanced = dynamic_cast<const kr::test::InstancedTexture*>(texture.get());
        return instanced != nullptr ? instanced->origin() : nullptr;
    }

    std::shared_ptr<engine::SkeletonResource> resource;
    SkeletonComponent* animated = nullptr;
};

TEST_F(SkeletonRenderComponentTest, MeshesGetTheDefaultMaterialOfTheirOpacityMaps) {
    SkeletonRenderComponent* const render = character();
    ASSERT_EQ(render->getRigidMeshes().size(), 2U);
    ASSERT_EQ(render->getDeformableMeshes().size(), 1U);
    const SkeletonMeshEntry& plain = render->getRigidMeshes()[0];
    const SkeletonMeshEntry& cut = render->getRigidMeshes()[1];
    const SkeletonMeshEntry& skin = render->getDeformableMeshes()[0];
    EXPECT_EQ(plain.entry->material, opaqueMaterial.get());
    EXPECT_EQ(skin.entry->material, transparentMaterial.get());
    EXPECT_EQ(cut.entry->material, splitMaterial.get());
    for (const SkeletonMeshEntry* const mesh : {&plain, &skin, &cut}) {
        EXPECT_EQ(mesh->entry->binding, mesh->binding.get());
        // The file names no texture the resolver finds: white in every slot a map names.
        EXPECT_EQ(originOf(*mesh->binding, 0), white.get());
    }
    EXPECT_EQ(plain.binding->getTexture(1), nullptr);
    EXPECT_EQ(originOf(*skin.binding, 1), white.get());
    EXPECT_EQ(originOf(*cut.binding, 1), white.get());
    EXPECT_EQ(render->getOpaqueBindings()->getBindings(),
              (std::vector<std::shared_ptr<MaterialBinding>>{plain.binding}));
    EXPECT_EQ(render->getTransparentBindings()->getBindings(),
              (std::vector<std::shared_ptr<MaterialBinding>>{cut.binding, skin.binding}));
    EXPECT_EQ(render->getMaterialBindingForMesh("skin"), skin.binding);
    EXPECT_EQ(render->getMaterialBindingForMesh("none"), nullptr);

    // Twice in a row changes nothing.
    const std::shared_ptr<MaterialBinding> before = skin.binding;
    render->resetMaterials();
    render->resetMaterials();
    EXPECT_EQ(skin.binding, before);
    EXPECT_EQ(render->getTransparentBindings()->getBindings().size(), 2U);
    EXPECT_EQ(render->getOpaqueBindings()->getBindings().size(), 1U);
}

TEST_F(SkeletonRenderComponentTest, TexturesAndMaterialsReachEveryMesh) {
    SkeletonRenderComponent* const render = character();
    const auto texture = std::make_shared<kr::test::InstancedTexture>();
    render->setTexture(texture);
    EXPECT_EQ(render->getTexture(0), texture);
    const auto meshes = [&] {
        std::vector<const SkeletonMeshEntry*> all;
        for (const SkeletonMeshEntry& m : render->getRigidMeshes()) {
            all.push_back(&m);
        }
        for (const SkeletonMeshEntry& m : render->getDeformableMeshes()) {
            all.push_back(&m);
        }
        return all;
    };
    for (const SkeletonMeshEntry* const mesh : meshes()) {
        EXPECT_EQ(originOf(*mesh->binding, 0), texture.get());
    }

    // A material of its own for every mesh, the texture carried over; the same again changes nothing.
    const auto own = std::make_shared<kr::test::RecordingMaterial>();
    own->properties.blend_mode = engine::MaterialProperties::BlendMode_None;
    render->setMaterial(own);
    const std::shared_ptr<MaterialBinding> first = render->getRigidMeshes()[0].binding;
    render->setMaterial(own);
    EXPECT_EQ(render->getRigidMeshes()[0].binding, first);
    for (const SkeletonMeshEntry* const mesh : meshes()) {
        EXPECT_EQ(mesh->entry->material, own.get());
        EXPECT_EQ(originOf(*mesh->binding, 0), texture.get());
    }
    EXPECT_EQ(render->getOpaqueBindings()->getBindings().size(), 3U);
    EXPECT_TRUE(render->getTransparentBindings()->getBindings().empty());

    // By type: the transparent material goes to the meshes with an opacity map only.
    render->resetMaterials();
    const auto glass = std::make_shared<kr::test::RecordingMaterial>();
    glass->properties.blend_mode = engine::MaterialProperties::BlendMode_Default;
    render->setTransparentMaterial(glass);
    EXPECT_EQ(render->getRigidMeshes()[0].entry->material, opaqueMaterial.get());
    EXPECT_EQ(render->getRigidMeshes()[1].entry->material, glass.get());
    EXPECT_EQ(render->getDeformableMeshes()[0].entry->material, glass.get());
    EXPECT_EQ(render->getTransparentBindings()->getBindings().size(), 2U);

    // The layout in use again does not re-file the component: its bindings stay.
    const std::shared_ptr<MaterialBinding> kept = render->getRigidMeshes()[0].binding;
    const engine::VertexDescription layout = render->getVertexDescription();
    render->setVertexDescription(layout);
    steps(1);
    EXPECT_EQ(render->getRigidMeshes()[0].binding, kept);
}

// The bounds follow the bones: Root swings 2 units along x over "a", and every mesh rides on it.
TEST_F(SkeletonRenderComponentTest, BoundsAndPaletteFollowThePose) {
    SkeletonRenderComponent* const render = character();
    engine::BoundingBox rest;
    render->getLocalBounds(rest);
    AnimationOptions options;
    (void)animated->play("a", options);
    steps(30);
    engine::BoundingBox moved;
    render->getLocalBounds(moved);
    // The meshes lie along x from their bone; a second in, Root has moved by one unit.
    EXPECT_NEAR(moved.min.x - rest.min.x, 1.0F, 1e-3);
    EXPECT_NEAR(moved.max.x - rest.max.x, 1.0F, 1e-3);
    EXPECT_NEAR(moved.min.y, rest.min.y, 1e-4);
    EXPECT_NEAR(moved.max.y, rest.max.y, 1e-4);

    // The pose pass: the rigid mesh on Arm is drawn through Arm's composite (its world matrix
    // times its inverse bind matrix: a shift of x by 1); the skinned one gets three
    // rows of four floats for each of its two bones, translation in the fourth column.
    auto* const sub = render->getSkeletonSubSystem();
    ASSERT_NE(sub, nullptr);
    sub->posePass(1.0F);
    const SkeletonMeshEntry& plain = render->getRigidMeshes()[0];
    EXPECT_NEAR(plain.matrix[12], 1.0F, 1e-4);
    EXPECT_NEAR(plain.matrix[13], 0.0F, 1e-4);
    const SkeletonMeshEntry& skin = render->getDeformableMeshes()[0];
    ASSERT_EQ(skin.palette.size(), 6U);
    for (int bone = 0; bone < 2; ++bone) {
        EXPECT_NEAR(skin.palette[static_cast<std::size_t>(bone * 3)].w, 1.0F, 1e-4) << bone;
        EXPECT_NEAR(skin.palette[static_cast<std::size_t>(bone * 3 + 1)].w, 0.0F, 1e-4) << bone;
        EXPECT_NEAR(skin.palette[static_cast<std::size_t>(bone * 3)].x, 1.0F, 1e-4) << bone;
    }
    // At alpha 0 the pose is a step behind.
    sub->posePass(0.0F);
    EXPECT_NEAR(render->getRigidMeshes()[0].matrix[12], 29.0F / 30.0F, 1e-4);
}

// Hidden, a skeleton stays filed and is neither sampled nor drawn; shown again, it draws without a
// re-filing.
TEST_F(SkeletonRenderComponentTest, AHiddenSkeletonStaysFiled) {
    SkeletonRenderComponent* const render = character();
    (void)animated->play("a");
    auto* const sub = render->getSkeletonSubSystem();
    ASSERT_NE(sub, nullptr);
    engine::renderer::RenderPassState pass;
    std::vector<engine::renderer::RenderQueueEntry*> list;
    sub->posePass(1.0F);
    sub->render(list, pass, engine::Matrix3(), 1.0F);
    EXPECT_EQ(list.size(), 3U);

    const std::shared_ptr<MaterialBinding> kept = render->getRigidMeshes()[0].binding;
    const float before = render->getRigidMeshes()[0].matrix[12];
    render->setHidden(true);
    steps(10);
    EXPECT_EQ(sub->getRecords().size(), 1U);
    sub->posePass(1.0F);
    EXPECT_EQ(render->getRigidMeshes()[0].matrix[12], before) << "a hidden skeleton is not sampled";
    list.clear();
    sub->render(list, pass, engine::Matrix3(), 1.0F);
    EXPECT_TRUE(list.empty());

    render->setHidden(false);
    steps(1);
    sub->posePass(1.0F);
    EXPECT_GT(render->getRigidMeshes()[0].matrix[12], before + 0.3F);
    sub->render(list, pass, engine::Matrix3(), 1.0F);
    EXPECT_EQ(list.size(), 3U);
    EXPECT_EQ(render->getRigidMeshes()[0].binding, kept);
}

// "blink" fades Arm's visibility from 1 to 0 over a second: the mesh whose first bone is Arm fades
// with it and is not drawn once its alpha falls below 1/255; the others stay.
TEST_F(SkeletonRenderComponentTest, VisibilityTracksFadeTheMeshesOfTheirBones) {
    ModelFile file = meshedModelFile();
    auto* const group = file.add_track_groups();
    group->set_name("m");
    auto* const track = group->add_vector_tracks();
    track->set_name("Arm_visibility");
    *track->mutable_curve() = kr::test::makeCurve({0, 1}, {1, 0}, 1);
    auto* const blink = file.add_animations();
    blink->set_name("blink");
    blink->set_duration(1);
    blink->add_track_groups(file.track_groups_size() - 1);
    resource = skeletonOf(file);
    ASSERT_NE(resource, nullptr);
    SkeletonRenderComponent* const render = character();
    // Held on its last frame: an animation that completes stops driving the visibility.
    AnimationOptions held;
    held.extra_end_time = std::numeric_limits<float>::max();
    const int handle = animated->play("blink", held);
    const float start = animated->getInstance()->getClock();
    auto* const sub = render->getSkeletonSubSystem();
    ASSERT_NE(sub, nullptr);
    const engine::renderer::RenderQueueEntry* const plain = render->getRigidMeshes()[0].entry;
    engine::renderer::RenderPassState pass;
    std::vector<engine::renderer::RenderQueueEntry*> list;
    for (const int stepsTaken : {14, 14, 3}) {
        steps(stepsTaken);
        const float visibility = 1.0F - (animated->getInstance()->getClock() - start);
        list.clear();
        sub->render(list, pass, engine::Matrix3(), 1.0F);
        if (visibility < 1.0F / 255.0F) {
            EXPECT_EQ(list.size(), 2U);
            EXPECT_EQ(std::find(list.begin(), list.end(), plain), list.end());
            continue;
        }
        EXPECT_EQ(list.size(), 3U);
        EXPECT_NEAR(plain->color.a, visibility, 1e-4);
        EXPECT_NEAR(render->getDeformableMeshes()[0].entry->color.a, 1.0F, 1e-6);
    }
    EXPECT_GE(animated->getInstance()->getClock() - start, 1.0F);
    // Stopped, the mesh shows again.
    animated->stopSingleAnimation(handle);
    steps(1);
    list.clear();
    sub->render(list, pass, engine::Matrix3(), 1.0F);
    EXPECT_EQ(list.size(), 3U);
    EXPECT_NEAR(plain->color.a, 1.0F, 1e-6);
}

// "scroll" moves the texture coordinates of map material "colour" (the diffuse map of all three
// meshes) along u from 0 to 1 over a second and along v from 0 to -2: every bound texture of that map
// takes the offset as its texture matrix; the opacity slot, whose map is another, is left alone, and so
// is the shared white texture the bindings hold instances of.
TEST_F(SkeletonRenderComponentTest, TextureCoordinateTracksMoveTheTexturesOfTheirMaps) {
    ModelFile file = meshedModelFile();
    auto* const model = file.add_track_groups();
    model->set_name("m");
    auto* const colour = file.add_track_groups();
    colour->set_name("colour");
    auto* const u = colour->add_vector_tracks();
    u->set_name("offsetU");
    *u->mutable_curve() = kr::test::makeCurve({0, 1}, {0, 1}, 1);
    auto* const v = colour->add_vector_tracks();
    v->set_name("offsetV");
    *v->mutable_curve() = kr::test::makeCurve({0, 1}, {0, -2}, 1);
    auto* const scroll = file.add_animations();
    scroll->set_name("scroll");
    scroll->set_duration(1);
    scroll->add_track_groups(file.track_groups_size() - 2);
    scroll->add_track_groups(file.track_groups_size() - 1);
    resource = skeletonOf(file);
    ASSERT_NE(resource, nullptr);
    SkeletonRenderComponent* const render = character();
    AnimationOptions options;
    options.track_mask = SkeletonComponent::UVTrackMask;
    ASSERT_GT(animated->play("scroll", options), 0);
    const float start = animated->getInstance()->getClock();
    steps(12);
    const float t = animated->getInstance()->getClock() - start;
    engine::renderer::RenderPassState pass;
    std::vector<engine::renderer::RenderQueueEntry*> list;
    render->getSkeletonSubSystem()->render(list, pass, engine::Matrix3(), 1.0F);
    const SkeletonMeshEntry& cut = render->getRigidMeshes()[1];
    for (const SkeletonMeshEntry* const mesh :
         {&render->getRigidMeshes()[0], &cut, &render->getDeformableMeshes()[0]}) {
        const engine::Matrix4 matrix = mesh->binding->getTexture(0)->getTransform();
        EXPECT_NEAR(matrix(0, 3), t, 1e-4);
        EXPECT_NEAR(matrix(1, 3), -2 * t, 1e-4);
        EXPECT_EQ(matrix(0, 0), 1.0F);
    }
    EXPECT_EQ(cut.binding->getTexture(1)->getTransform()(0, 3), 0.0F) << "the split opacity map is another";
    // Every binding moved an instance of its own: the shared texture stays put for everyone else.
    EXPECT_EQ(white->getTransform()(0, 3), 0.0F);
}

TEST_F(SkeletonRenderComponentTest, ARenderComponentBeforeItsSkeletonWaitsForARefresh) {
    engine::hydra::GameObject* const object = make("late");
    auto* const render = object->addComponent<SkeletonRenderComponent>();
    steps(1);
    EXPECT_TRUE(render->getRigidMeshes().empty());
    auto* const component = object->addComponent<SkeletonComponent>(resource.get());
    render->refreshSkeletonInstance();
    EXPECT_EQ(render->getInstance(), component->getInstance());
    steps(1);
    EXPECT_EQ(render->getRigidMeshes().size(), 2U);
    // Unfiled with its object, the sub-system drops its record.
    object->destroy();
    steps(1);
    EXPECT_TRUE(system->getRenderSubSystem()->getRecords().empty());
}

}  // namespace
