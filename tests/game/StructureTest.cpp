/*
 * Runs a scripted structure against a live physics world and checks what it builds: the block's
 * placement, its thin platform collider, its mesh children and the calls it makes into its Lua
 * table. Setup registers three placeholder meshes under the addresses that the tests later pass as
 * strings, so a lookup by address can be checked by pointer. A test makes the structure first,
 * then calls the building methods, then inspects the block, its children and the script's fields.
 * The block made last is shared through the fixture.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/Resources.h"
#include "game/Structure.h"
#include "tests/game/NinjaWorldFixture.h"

namespace kr::test {
namespace {

using engine::hydra::GameObject;
using engine::hydra::MeshRenderComponent;
using engine::hydra::box2d::BasicPhysicsComponent;
using game::Structure;

// The script side of the structure. Its functions record what they are called with, so a test can
// read the counters and the last arguments back by evaluating Lua.
const char* const kStructureTable =
    "{ fronts = 0, sides = 0,"
    "  returnLuaData = function(self, mesh) self.mesh = mesh end,"
    "  pushFrontDecoration = function(self, object) self.fronts = self.fronts + 1; self.front = object end,"
    "  pushSideDecoration = function(self, mesh) self.sides = self.sides + 1; self.side = mesh end }";

// A placeholder mesh: draws nothing, a unit box.
class PlaceholderMesh : public engine::MeshResource {
public:
    void bind(engine::renderer::RenderBatch& /*batch*/) override {}
    void draw(engine::renderer::RenderBatch& /*batch*/) override {}
    [[nodiscard]] std::optional<engine::BoundingBox> getBounds() const override {
        return engine::BoundingBox({-0.5F, -0.5F, -0.5F}, {0.5F, 0.5F, 0.5F});
    }
};

// Registers the meshes before a test body runs and removes them before the world goes away.
class StructureTest : public NinjaWorldFixture {
protected:
    void SetUp() override {
        NinjaWorldFixture::SetUp();
        // The order matters: tests index the vector, so 0 is the block, 1 the lamp and 2 the tree.
        for (const char* const name : {"block", "lamp", "tree"}) {
            auto mesh = std::make_shared<PlaceholderMesh>();
            ASSERT_TRUE(engine::Resources::instance().fileLoaded(meshUri(name), mesh, nullptr));
            meshes.push_back(std::move(mesh));
        }
    }
    void TearDown() override {
        // The fixture's own references go first, so they no longer hold the meshes when the
        // resources are unloaded.
        meshes.clear();
        for (const char* const name : {"block", "lamp", "tree"}) {
            engine::Resources::instance().unload(meshUri(name), true);
        }
        NinjaWorldFixture::TearDown();
    }
    [[nodiscard]] static engine::URI meshUri(const char* name) {
        return engine::URI("test", std::string(name) + ".mesh");
    }

    // A structure in a new child of `owner` (a root when null).
    Structure* makeStructure(GameObject* owner) {
        // Also sets the fixture's block, which the tests inspect afterwards; a second call would
        // replace it.
        block = owner != nullptr ? owner->spawn().get() : makeObject({0, 0, 0});
        return addBehavior<Structure>(block, "block", kStructureTable);
    }

    GameObject* block = nullptr;
    // block, lamp, tree
    std::vector<std::shared_ptr<PlaceholderMesh>> meshes;
};

TEST_F(StructureTest, ConstructPlacesTheBlockItsPlatformAndItsMesh) {
    // The owner stands away from the origin so that its position shows up in the collider's
    // numbers below.
    GameObject* const owner = makeObject({5.0F, 2.0F, 0.0F});
    Structure* const structure = makeStructure(owner);
    ASSERT_NE(structure, nullptr);
    EXPECT_TRUE(block->isStatic()) << "static from the start";
    structure->construct(7, {10.0F, 1.0F}, 1, 3, 9, "test://block.mesh", "test://block.png");

    const Vector3<float> at = block->ensureTransform()->getLocalPosition();
    EXPECT_EQ(at.x, 10.0F);
    EXPECT_EQ(at.y, 1.0F);
    EXPECT_EQ(at.z, 1.0F) << "2 - depth index";
    EXPECT_TRUE(block->isStatic());

    auto* const physicsComponent = block->getComponent<BasicPhysicsComponent>();
    ASSERT_NE(physicsComponent, nullptr);
    EXPECT_EQ(physicsComponent->getBodyType(), 1);
    const engine::hydra::box2d::RigidBody& body = physicsComponent->getBody();
    // The body takes the block's local position, without the owner's. The owner's offset is in the
    // shape instead: 10 plus the shape centre 7.16 gives 17.16, which is owner 5, block 10 and
    // half a width of 2.16.
    EXPECT_EQ(body.getPosition(), (Vector2<float>{10.0F, 1.0F}));
    ASSERT_EQ(body.getColliderCount(), 1);
    const engine::hydra::box2d::Collider collider = body.getColliderByIndex(0);
    EXPECT_EQ(collider.getCollisionCategories(), 1);
    EXPECT_EQ(collider.getCollisionMask(), 4);
    // In Box2D a group index of 0 leaves the decision to the categories and the mask.
    EXPECT_EQ(collider.getGroupIndex(), 0);
    EXPECT_FALSE(collider.isTrigger());
    EXPECT_EQ(collider.getFriction(), 0.0F);
    EXPECT_EQ(collider.getRestitution(), 0.0F);
    const b2Fixture* const fixture = collider.getFixture();
    ASSERT_NE(fixture, nullptr);
    EXPECT_EQ(fixture->GetDensity(), 0.0F);
    ASSERT_EQ(fixture->GetShape()->GetType(), b2Shape::e_polygon);
    const auto* const box = static_cast<const b2PolygonShape*>(fixture->GetShape());
    // The limits start beyond any expected vertex, so the first vertex replaces all four. The
    // vertices are relative to the body.
    float left = 1e9F;
    float right = -1e9F;
    float bottom = 1e9F;
    float top = -1e9F;
    for (int i = 0; i < box->m_count; ++i) {
        left = std::min(left, box->m_vertices[i].x);
        right = std::max(right, box->m_vertices[i].x);
        bottom = std::min(bottom, box->m_vertices[i].y);
        top = std::max(top, box->m_vertices[i].y);
    }
    // 1.44 a unit and 0.4 over, centred 0.72 a unit right of the owner and 0.1 below it.
    EXPECT_NEAR(right - left, 4.72F, 1e-5);
    // Three units make a width of 3 * 1.44 + 0.4 = 4.72. The height is so small that it needs a
    // tighter tolerance than the width.
    EXPECT_NEAR(top - bottom, 0.0001F, 1e-6);
    EXPECT_NEAR((left + right) / 2, 5.0F + 2.16F, 1e-5);
    EXPECT_NEAR((top + bottom) / 2, 2.0F - 0.1F, 1e-5);

    ASSERT_EQ(block->getChildCount(), 1U);
    GameObject* const child = block->getChild(0);
    EXPECT_TRUE(child->isStatic());
    // Half of one 1.44 unit, although the structure is three units wide.
    EXPECT_NEAR(child->ensureTransform()->getLocalPosition().x, 0.72F, 1e-6);
    auto* const mesh = child->getComponent<MeshRenderComponent>();
    ASSERT_NE(mesh, nullptr);
    // Compares pointers, so an equal but separate mesh would fail.
    EXPECT_EQ(mesh->getMesh(), meshes[0]) << "the mesh of the URI";
    EXPECT_NEAR(mesh->getScale().x, 0.00725F, 1e-8);
    EXPECT_NEAR(mesh->getScale().y, 0.00725F, 1e-8);
    EXPECT_EQ(eval("return tostring(block.mesh ~= nil)"), "true") << "the script got the mesh";
}

TEST_F(StructureTest, DecorationsAreStaticMeshChildrenAndTheScriptHearsOfThem) {
    GameObject* const owner = makeObject({0.0F, 0.0F, 0.0F});
    Structure* const structure = makeStructure(owner);
    structure->createFrontDecoration({1.0F, 2.0F, 3.0F}, "test://lamp.mesh", "test://lamp.png", 0.5F);
    structure->createSideDecoration({4.0F, 5.0F}, "test://tree.mesh", "test://tree.png", 0.25F, 0.7F);
    ASSERT_EQ(block->getChildCount(), 2U);

    GameObject* const front = block->getChild(0);
    EXPECT_TRUE(front->isStatic());
    EXPECT_EQ(front->ensureTransform()->getLocalPosition(), (Vector3<float>{1.0F, 2.0F, 3.0F}));
    ASSERT_NE(front->getComponent<MeshRenderComponent>(), nullptr);
    EXPECT_EQ(front->getComponent<MeshRenderComponent>()->getScale().z, 0.5F);
    EXPECT_EQ(front->getComponent<MeshRenderComponent>()->getMesh(), meshes[1]);
    // Gives the script a handle to the child, so that Lua itself can compare it with the object it
    // was passed.
    setGlobalHandle("frontHandle", front);
    EXPECT_EQ(eval("return tostring(block.fronts == 1 and block.front == frontHandle)"), "true");

    GameObject* const side = block->getChild(1);
    EXPECT_TRUE(side->isStatic());
    // A side decoration is placed by two coordinates, and its depth stays 0.
    EXPECT_EQ(side->ensureTransform()->getLocalPosition(), (Vector3<float>{4.0F, 5.0F, 0.0F}));
    EXPECT_NEAR(side->ensureTransform()->getEulerOrientation().y, 0.7F, 1e-6);
    ASSERT_NE(side->getComponent<MeshRenderComponent>(), nullptr);
    EXPECT_EQ(side->getComponent<MeshRenderComponent>()->getScale().x, 0.25F);
    EXPECT_EQ(side->getComponent<MeshRenderComponent>()->getMesh(), meshes[2]);
    EXPECT_EQ(eval("return tostring(block.sides == 1 and block.side ~= nil)"), "true");
    EXPECT_EQ(block->getComponent<BasicPhysicsComponent>(), nullptr) << "decorations make no collider";
}

TEST_F(StructureTest, AStructureWithoutOwnerIsNotBuiltAndSaysSoOnce) {
    Structure* const structure = makeStructure(nullptr);
    structure->construct(0, {1.0F, 1.0F}, 0, 2, 0, "test://block.mesh", "test://block.png");
    // The repeated call must add no second warning, and neither call may leave a collider, a child
    // or a script call behind.
    structure->construct(0, {1.0F, 1.0F}, 0, 2, 0, "test://block.mesh", "test://block.png");
    EXPECT_EQ(countMessages("Structure::construct - WARNING - the structure has no owner"), 1);
    EXPECT_EQ(block->getComponent<BasicPhysicsComponent>(), nullptr);
    EXPECT_EQ(block->getChildCount(), 0U);
    // The table starts without a mesh field, so nil shows that returnLuaData was not called.
    EXPECT_EQ(eval("return tostring(block.mesh)"), "nil");
}

}  // namespace
}  // namespace kr::test
