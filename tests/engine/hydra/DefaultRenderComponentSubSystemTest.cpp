// The default render sub-system: the kinds it files, the entries it lends its components, the
// bounds it prepares, and the entries it appends in a pass (colours, billboards against numpy, depth,
// layer, sky planes in view space).

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/hydra/DefaultRenderComponentSubSystem.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/SkyplaneRenderComponent.h"
#include "engine/hydra/SpriteRenderComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/math/Matrix3.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "tests/engine/hydra/RenderFixture.h"
#include "tests/engine/math/MathTestUtil.h"
#include "tests/support/Python.h"
#include "tests/support/RecordingMaterial.h"

namespace kr::test {
namespace {

using engine::BoundingBox;
using engine::Matrix4;
using engine::hydra::DefaultRenderComponentSubSystem;
using engine::hydra::GameObject;
using engine::hydra::MeshRenderComponent;
using engine::hydra::RenderComponentRecord;
using engine::hydra::SkyplaneRenderComponent;
using engine::hydra::SpriteRenderComponent;
using engine::renderer::RenderQueueEntry;

class DefaultRenderComponentSubSystemTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        drawer = render->getDefaultSubSystem();
        ASSERT_NE(drawer, nullptr);
        material = std::make_shared<RecordingMaterial>();
        material->properties.render_queue = 0x1A5;
        mesh = std::make_shared<BoxMesh>(BoundingBox({-1, -2, -3}, {1, 2, 3}));
    }

    template <class T = MeshRenderComponent>
    T* drawn(const std::string& label) {
        GameObject* const object = make(label);
        T* const component = object->addComponent<T>();
        component->setMaterial(material);
        component->setMesh(mesh);
        return component;
    }

    // Sky planes take the built-in sky plane material and mesh: the test's own, filed under their
    // names before the first one is drawn.
    void fileSkyResources() {
        skyMaterial = std::make_shared<RecordingMaterial>();
        skyMaterial->properties.render_queue = 7;
        skyMesh = std::make_shared<BoxMesh>(std::nullopt);
        engine::Resources& resources = engine::Resources::instance();
        ASSERT_TRUE(
            resources.fileLoaded(engine::URI("builtin", "material/default_skyplane"), skyMaterial, nullptr));
        ASSERT_TRUE(resources.fileLoaded(engine::URI("builtin", "skyplane_mesh"), skyMesh, nullptr));
    }

    DefaultRenderComponentSubSystem* drawer = nullptr;
    std::shared_ptr<RecordingMaterial> material;
    std::shared_ptr<BoxMesh> mesh;
    std::shared_ptr<RecordingMaterial> skyMaterial;
    std::shared_ptr<BoxMesh> skyMesh;
};

TEST_F(DefaultRenderComponentSubSystemTest, MeshesAndSpritesAreOneKindSkyPlanesAnother) {
    fileSkyResources();
    MeshRenderComponent* const m = drawn("mesh");
    SpriteRenderComponent* const s = drawn<SpriteRenderComponent>("sprite");
    GameObject* const skyObject = make("sky");
    skyObject->setLayers(0x30);
    auto* const sky = skyObject->addComponent<SkyplaneRenderComponent>();
    EXPECT_FALSE(sky->isVisible()) << "no texture yet";
    sky->setTexture(std::make_shared<engine::TextureResource>());
    ASSERT_TRUE(sky->isVisible());

    ASSERT_EQ(drawer->getDrawn().size(), 3U);
    EXPECT_EQ(drawer->getDrawn()[0].kind, DefaultRenderComponentSubSystem::MeshKind);
    EXPECT_EQ(drawer->getDrawn()[1].kind, DefaultRenderComponentSubSystem::MeshKind) << "a sprite is a mesh";
    EXPECT_EQ(drawer->getDrawn()[2].kind, DefaultRenderComponentSubSystem::SkyplaneKind);
    EXPECT_FALSE(recordOf(sky).has(RenderComponentRecord::kCullable)) << "a sky plane is never culled";
    EXPECT_TRUE(recordOf(m).has(RenderComponentRecord::kCullable));
    EXPECT_EQ(drawer->getSkyplaneMaterial(), skyMaterial);
    EXPECT_EQ(drawer->getSkyplaneMesh(), skyMesh);
    EXPECT_EQ(sky->getMaterialBinding()->getMaterial(), skyMaterial) << "its binding is of that material";

    for (const engine::hydra::RenderComponent* c :
         {static_cast<engine::hydra::RenderComponent*>(m), static_cast<engine::hydra::RenderComponent*>(s),
          static_cast<engine::hydra::RenderComponent*>(sky)}) {
        const RenderQueueEntry* const entry =
            c == sky ? sky->getRenderEntry() : static_cast<const MeshRenderComponent*>(c)->getRenderEntry();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->order_key, c->id() << 8);
        EXPECT_EQ(entry->game_object, c->getGameObjectPointer());
        EXPECT_EQ(entry->object_layers, c->getGameObjectPointer()->getLayers());
    }
    EXPECT_EQ(sky->getRenderEntry()->object_layers, 0x30U);
    EXPECT_EQ(render->getEntryPool().getLiveCount(), 3U);

    // Entries follow their objects' layers.
    m->getGameObjectPointer()->setLayers(0x5);
    sky->getGameObjectPointer()->addLayer(0x1);
    EXPECT_EQ(m->getRenderEntry()->object_layers, 0x5U);
    EXPECT_EQ(sky->getRenderEntry()->object_layers, 0x31U);

    frame(1, 0.0);
    EXPECT_EQ(recordOf(sky).tree_leaf, nullptr);
    EXPECT_NE(recordOf(m).tree_leaf, nullptr);
    engine::Resources::instance().unload(engine::URI("builtin", "material/default_skyplane"), true);
    engine::Resources::instance().unload(engine::URI("builtin", "skyplane_mesh"), true);
}

TEST_F(DefaultRenderComponentSubSystemTest, HidingAndShowingLendsAFreshEntryAndSlot) {
    MeshRenderComponent* const a = drawn("a");
    MeshRenderComponent* const b = drawn("b");
    RenderQueueEntry* const first = a->getRenderEntry();
    first->color = {0.1F, 0.2F, 0.3F, 0.4F};
    first->sort_depth = 5;
    EXPECT_EQ(recordOf(a).sub_system_slot, 0);
    a->setHidden(true);
    EXPECT_EQ(a->getRenderEntry(), nullptr);
    EXPECT_EQ(recordOf(a).sub_system_slot, -1);
    EXPECT_EQ(recordOf(b).sub_system_slot, 0) << "the last pair fills the gap";
    EXPECT_EQ(render->getEntryPool().getLiveCount(), 1U) << "the entry went back to the pool";
    a->setHidden(false);
    EXPECT_EQ(recordOf(a).sub_system_slot, 1);
    ASSERT_NE(a->getRenderEntry(), nullptr);
    const RenderQueueEntry fresh;
    EXPECT_EQ(a->getRenderEntry()->color, fresh.color);
    EXPECT_EQ(a->getRenderEntry()->sort_depth, fresh.sort_depth);
    EXPECT_EQ(a->getRenderEntry()->order_key, a->id() << 8);
    EXPECT_EQ(render->getEntryPool().getLiveCount(), 2U);
    // Losing the mesh unfiles it as well.
    a->setMesh(nullptr);
    EXPECT_EQ(a->getRenderEntry(), nullptr);
    EXPECT_EQ(drawer->getDrawn().size(), 1U);
}

TEST_F(DefaultRenderComponentSubSystemTest, AClassItDoesNotDrawIsReportedAndNotFiled) {
    Tile* const t = tile(make("t"), false);
    dbg::PrintCapture capture;
    drawer->becameRenderable(*t, recordOf(t), render->getEntryPool());
    EXPECT_TRUE(capture.contains(
        "DefaultRenderComponentSubSystem::becameRenderable - 'test::Tile' is unknown handled type"));
    EXPECT_TRUE(drawer->getDrawn().empty());
    EXPECT_EQ(recordOf(t).sub_system_slot, -1);
    EXPECT_EQ(render->getEntryPool().getLiveCount(), 0U);
    drawer->becameUnrenderable(*t, recordOf(t), render->getEntryPool());
    EXPECT_EQ(render->getEntryPool().getLiveCount(), 0U);
}

TEST_F(DefaultRenderComponentSubSystemTest, PreparedBoundsAreTheMeshBoxThroughTheScaledMatrix) {
    MeshRenderComponent* const m = drawn("m");
    m->setScale({2, -1, 0.5F});
    engine::hydra::TransformComponent* const transform = m->getGameObjectPointer()->ensureTransform();
    transform->setLocalPosition({10, 0, 0});
    transform->setEulerOrientation({0, 0, std::numbers::pi_v<float> / 2});
    BoundingBox local;
    m->getLocalBounds(local);
    EXPECT_EQ(local, BoundingBox({-2, -2, -1.5F}, {2, 2, 1.5F})) << "absolute scale";
    frame(1, 0.0);
    // x from [-2, 2] (scaled mesh y, turned onto x), y from [-2, 2] (scaled mesh x), z [-1.5, 1.5].
    const BoundingBox& bounds = recordOf(m).world_bounds;
    const BoundingBox expected({8, -2, -1.5F}, {12, 2, 1.5F});
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(bounds.min[i], expected.min[i], 1e-5F);
        EXPECT_NEAR(bounds.max[i], expected.max[i], 1e-5F);
    }
}

// One pass over meshes in the three billboard modes, at different places and colours, seen by a
// camera that is turned and moved. numpy computes each entry's model-view matrix: the view times the
// world matrix, its upper 3x3 first turned by the billboard rotation (viewplane) or by the rotation
// that faces the camera's position (viewpoint).
TEST_F(DefaultRenderComponentSubSystemTest, APassAppendsEntriesWithMatricesColoursAndDepths) {
    struct Item {
        Vector3<float> position;
        Vector3<float> angles;
        int mode;
        Color<float> colour;
    };
    const std::vector<Item> items = {
        {{1, 2, -5}, {0.1F, 0.2F, 0.3F}, 0, {1, 0.5F, 0.25F, 1}},
        {{-3, 0, -8}, {0.5F, -0.4F, 1.2F}, 1, {0.2F, 0.4F, 0.6F, 0.8F}},
        {{4, -1, -6}, {-0.3F, 0.9F, 0.1F}, 2, {1, 1, 1, 0.5F}},
        {{0, 5, -2}, {0, 0, 0}, 1, {1, 1, 1, 1}},
        {{2, 2, 2}, {1, 1, 1}, 2, {0.5F, 0.5F, 0.5F, 1}},
    };
    std::vector<MeshRenderComponent*> meshes;
    for (std::size_t i = 0; i < items.size(); ++i) {
        MeshRenderComponent* const m = drawn("m" + std::to_string(i));
        engine::hydra::TransformComponent* const transform = m->getGameObjectPointer()->ensureTransform();
        transform->setLocalPosition(items[i].position);
        transform->setEulerOrientation(items[i].angles);
        m->setScale({1, 2, 0.5F});
        m->setBillboardMode(items[i].mode);
        m->setColor(items[i].colour);
        meshes.push_back(m);
    }
    // Not drawn: nearly transparent, and without a material.
    drawn("faint")->setColor({1, 1, 1, 0.003F});
    drawn("bare")->setMaterial(nullptr);
    frame(1, 0.0);

    // The camera: at (1, 2, 3), turned; the view is its inverse.
    engine::hydra::Transform camera;
    camera.position = {1, 2, 3};
    camera.setEulerAngles({0.2F, -0.5F, 0.1F});
    const Matrix4 cameraMatrix = camera.toMatrix();
    Matrix4 view = cameraMatrix;
    ASSERT_TRUE(view.invert());
    engine::renderer::RenderPassState pass;
    for (int k = 0; k < 16; ++k) {
        pass.transforms.view[k] = view.m[k];
    }
    const Vector3<float> up(cameraMatrix(0, 1), cameraMatrix(1, 1), cameraMatrix(2, 1));
    const Vector3<float> forward(-cameraMatrix(0, 2), -cameraMatrix(1, 2), -cameraMatrix(2, 2));
    for (int i = 0; i < 3; ++i) {
        pass.transforms.position[i] = camera.position[i];
        pass.transforms.up[i] = up[i];
        pass.transforms.forward[i] = forward[i];
    }
    engine::Matrix3 billboard;
    const Vector3<float> side = Vector3<float>::cross(forward, up);
    for (int r = 0; r < 3; ++r) {
        billboard(r, 0) = side[r];
        billboard(r, 1) = up[r];
        billboard(r, 2) = -forward[r];
    }
    std::vector<RenderQueueEntry*> list;
    drawer->render(list, pass, billboard, 0.5F);
    ASSERT_EQ(list.size(), items.size());

    std::vector<float> data(view.m, view.m + 16);
    data.insert(data.end(), {camera.position.x, camera.position.y, camera.position.z, up.x, up.y, up.z});
    data.insert(data.end(), billboard.m, billboard.m + 9);
    for (const MeshRenderComponent* m : meshes) {
        const RenderComponentRecord& record = recordOf(m);
        data.insert(data.end(), record.world_matrix.m, record.world_matrix.m + 16);
        data.push_back(static_cast<float>(m->getBillboardMode()));
        const Vector3<float> centre = (record.world_bounds.min + record.world_bounds.max) * 0.5F;
        data.insert(data.end(), {centre.x, centre.y, centre.z});
    }
    const std::string script =
        "import numpy as np\n"
        "d = np.array(" +
        pythonList(data) +
        ", dtype=np.float64)\n"
        "V, cam, up, B = d[0:16].reshape(4, 4), d[16:19], d[19:22], d[22:31].reshape(3, 3).T\n"
        "for rec in d[31:].reshape(-1, 20):\n"
        "    W, mode, c = rec[0:16].reshape(4, 4), rec[16], rec[17:20]\n"
        "    O = W.copy()\n"
        "    if mode == 1: O[:3, :3] = B @ W[:3, :3]\n"
        "    if mode == 2:\n"
        "        D = cam - W[:3, 3]; D = D / np.linalg.norm(D); S = np.cross(up, D)\n"
        "        O[:3, :3] = np.column_stack([S, np.cross(D, S), D]) @ W[:3, :3]\n"
        "    seen = V @ np.append(c, 1.0)\n"
        "    print(' '.join(repr(float(x)) for x in (V @ O).ravel()), repr(float(seen[:3] @ seen[:3])))\n";
    const std::vector<double> expected = parseNumbers(runPython(script));
    ASSERT_EQ(expected.size(), items.size() * 17);
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        const RenderQueueEntry* const entry = list[i];
        EXPECT_EQ(entry, meshes[i]->getRenderEntry());
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(entry->model_view.m[k], expected[i * 17 + k],
                        2e-5 * (1 + std::fabs(expected[i * 17 + k])))
                << "element " << k;
        }
        EXPECT_NEAR(entry->sort_depth, expected[i * 17 + 16], 1e-4 * (1 + expected[i * 17 + 16]));
        EXPECT_EQ(entry->color, items[i].colour) << "both colours are the last capture's";
        EXPECT_EQ(entry->material, material.get());
        EXPECT_EQ(entry->binding, meshes[i]->getMaterialBinding().get());
        EXPECT_EQ(entry->mesh, mesh.get());
        EXPECT_EQ(entry->layer, 0xA5) << "the low byte of the material's render queue";
    }

    // Culled records are skipped; the colour blends from the draw colour to the captured one by alpha,
    // keeping the draw colour's alpha.
    RenderComponentRecord& first = recordOf(meshes[0]);
    first.draw_color = {0, 0, 0, 0.5F};
    first.captured_color = {1, 0.5F, 0.25F, 1};
    recordOf(meshes[1]).set(RenderComponentRecord::kCulled, true);
    list.clear();
    drawer->render(list, pass, billboard, 0.25F);
    ASSERT_EQ(list.size(), items.size() - 1);
    EXPECT_EQ(list[0]->color, Color<float>(0.25F, 0.125F, 0.0625F, 0.5F));
}

TEST_F(DefaultRenderComponentSubSystemTest, ASkyPlaneDrawsInViewSpaceWithTheSkyMaterial) {
    fileSkyResources();
    GameObject* const object = make("sky");
    object->ensureTransform()->setLocalPosition({100, 0, 0});
    auto* const sky = object->addComponent<SkyplaneRenderComponent>();
    sky->setTexture(std::make_shared<engine::TextureResource>());
    sky->setColor({0.5F, 0.5F, 0.5F, 0.001F});
    frame(1, 0.0);
    engine::renderer::RenderPassState pass;
    pass.transforms.view[3] = 42;
    std::vector<RenderQueueEntry*> list;
    drawer->render(list, pass, engine::Matrix3(), 0.5F);
    ASSERT_EQ(list.size(), 1U) << "a sky plane is drawn whatever its alpha";
    const RenderQueueEntry& entry = *list[0];
    EXPECT_EQ(entry.model_view, Matrix4()) << "without a projection: the entry's identity";
    // Through the projection the plane lands where the fixed-function material draws it, on the clip
    // square; the camera's view does not move it.
    const float projection[16] = {0.1F, 0, 0, 0.2F, 0, 0.25F, 0, 0, 0, 0, -0.5F, -1.5F, 0, 0, 0, 1};
    std::copy(projection, projection + 16, pass.transforms.projection);
    list.clear();
    drawer->render(list, pass, engine::Matrix3(), 0.5F);
    ASSERT_EQ(list.size(), 1U);
    Matrix4 p;
    std::copy(projection, projection + 16, p.m);
    const Matrix4 product = p * list[0]->model_view;
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(product.m[k], Matrix4().m[k], 1e-6F) << k;
    }
    EXPECT_EQ(entry.material, skyMaterial.get());
    EXPECT_EQ(entry.mesh, skyMesh.get());
    EXPECT_EQ(entry.binding, sky->getMaterialBinding().get());
    EXPECT_EQ(entry.layer, 7);
    EXPECT_EQ(entry.color, Color<float>(0.5F, 0.5F, 0.5F, 0.001F));
    sky->setTexture(nullptr);
    EXPECT_FALSE(sky->isVisible());
    EXPECT_EQ(sky->getRenderEntry(), nullptr);
    engine::Resources::instance().unload(engine::URI("builtin", "material/default_skyplane"), true);
    engine::Resources::instance().unload(engine::URI("builtin", "skyplane_mesh"), true);
}

}  // namespace
}  // namespace kr::test
