/*
 * Builds a course block and its decorations as children of one game object and reports each result
 * to the script. attached() must run before construct(), which needs the transform cached there
 * and gives up without it. Platform and mesh are made separately: the collider sits on the
 * structure's own object, while meshes go through addMeshChild(), shared by the block and both
 * kinds of decoration. The callers differ only in how they place the child and in whether they
 * report its handle or its mesh.
 */
#include "game/Structure.h"

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/box2d/BasicPhysicsComponent.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/ColliderDef.h"
#include "engine/hydra/box2d/CollisionCategory.h"
#include "engine/hydra/box2d/RigidBody.h"
#include "engine/resources/TextureOptions.h"
#include "engine/scene/ScriptHook.h"
#include "krlb/Stack.h"

KR_CLASS_IMPL(game::Structure, engine::hydra::LuaBehavior, "game::Structure")
KR_CLASS_METADATA(game::Structure, engine::hydra::ClassMetadata::forComponent<game::Structure>(true))

namespace game {

using engine::hydra::GameObject;
using engine::hydra::GameObjectHandle;
using engine::hydra::MeshRenderComponent;
using engine::hydra::TransformComponent;
namespace box2d = engine::hydra::box2d;

void Structure::attached(const class_base* initialData) {
    if (GameObject* const object = getGameObjectPointer()) {
        object->setStatic(true);
        m_transform = engine::Watched<TransformComponent>(object->ensureTransform());
    }
    LuaBehavior::attached(initialData);
}

// There are two results because they can differ: the return value is null when the mesh component
// could not be made, while `child` is still filled in. Callers that must know whether an object
// was spawned test the handle, not the mesh.
template <class Place>
MeshRenderComponent* Structure::addMeshChild(const std::string& meshUri, const std::string& textureUri,
                                             float scale, const Place& place, GameObjectHandle* child) {
    GameObject* const object = getGameObjectPointer();
    if (object == nullptr || isDestroyed()) {
        return nullptr;
    }
    const GameObjectHandle handle = object->spawn();
    GameObject* const decoration = handle.get();
    if (decoration == nullptr) {
        return nullptr;
    }
    place(*decoration->ensureTransform());
    auto* const mesh = decoration->addComponent<MeshRenderComponent>();
    if (mesh != nullptr) {
        mesh->setMesh(engine::URI(meshUri));
        mesh->setTexture(engine::URI(textureUri), engine::TextureOptions{});
        mesh->setMaterial(engine::URI("builtin", "material/default_opaque"));
        mesh->setScale({scale, scale, scale});
    }
    decoration->setStatic(true);
    // Written only once the child exists, so a handle that is still empty afterwards means that
    // nothing was spawned.
    if (child != nullptr) {
        *child = handle;
    }
    return mesh;
}

void Structure::construct(int /*unused*/, const Vector2<float>& position, int depthIndex, int width,
                          int /*unused2*/, const std::string& meshUri, const std::string& textureUri) {
    GameObject* const object = getGameObjectPointer();
    TransformComponent* const transform = m_transform.get();
    if (object == nullptr || transform == nullptr || isDestroyed()) {
        return;
    }
    GameObject* const owner = object->getOwner().get();
    // The owner is looked up on each call, so a structure that gains one later can still be built;
    // only the warning is limited to once per structure.
    if (owner == nullptr) {
        if (!m_warned_no_owner) {
            m_warned_no_owner = true;
            dbg::print(
                "Structure::construct - WARNING - the structure has no owner to be placed against; it "
                "is not built");
        }
        return;
    }
    const Vector3<float>& ownerPosition = owner->ensureTransform()->getLocalPosition();
    const Vector2<float> origin{ownerPosition.x, ownerPosition.y};
    // A higher index lies further back: 0 gives z = 2 and 3 gives z = -1. The ninja's landing
    // prediction reports this z as the depth to move to, so changing the formula also changes
    // "depthTransition".
    transform->setLocalPosition({position.x, position.y, kFrontDepth - static_cast<float>(depthIndex)});

    if (auto* const physics = object->addComponent<box2d::BasicPhysicsComponent>()) {
        box2d::ColliderDef def;
        def.density = 0.0F;
        def.friction = 0.0F;
        def.restitution = 0.0F;
        def.is_trigger = false;
        def.collision_categories = box2d::CollisionCategory::DefaultCategory;
        def.collision_mask = box2d::CollisionCategory::GameCategory2;
        def.group_index = 0;
        // For a width of 3 the box measures 1.44 * 3 + 0.4 = 4.72 across, and its centre is 0.72 *
        // 3 = 2.16 to the right of the owner's position and 0.1 below it. The centre moves by half
        // the width so that the box grows to the right from a fixed left side.
        const auto units = static_cast<float>(width);
        box2d::RigidBody body = physics->getBody();
        (void)body.createBoxCollider(def, {kWidthUnit * units + kPlatformOverhang, kPlatformHeight},
                                     {origin.x + kHalfWidthUnit * units, origin.y - kPlatformDrop}, 0.0F);
        // Type 1 is Box2D's kinematic body, which gravity and contacts do not move, so a landing
        // ninja cannot push the platform down.
        physics->setBodyType(1);
    }
    object->setStatic(true);

    MeshRenderComponent* const mesh = addMeshChild(
        meshUri, textureUri, kMeshScale,
        [](TransformComponent& child) {
            Vector3<float> at = child.getLocalPosition();
            // The shift is 0.72 whatever the width, and the mesh scale is fixed too. `width`
            // affects only the collider, so the mesh passed in has to match the intended width
            // itself.
            at.x += kHalfWidthUnit;
            child.setLocalPosition(at);
        },
        nullptr);
    // Sent even when the mesh is null, so the script cannot take the call alone as proof of a
    // visible block.
    engine::callScriptFunction(getLua(), "returnLuaData", mesh);
}

void Structure::createFrontDecoration(const Vector3<float>& position, const std::string& meshUri,
                                      const std::string& textureUri, float scale) {
    GameObjectHandle child;
    (void)addMeshChild(
        meshUri, textureUri, scale, [&position](TransformComponent& at) { at.setLocalPosition(position); },
        &child);
    // Tests the spawned object, so a decoration whose mesh component failed is still reported by
    // its handle.
    if (child.get() != nullptr) {
        engine::callScriptFunction(getLua(), "pushFrontDecoration", child);
    }
}

void Structure::createSideDecoration(const Vector2<float>& position, const std::string& meshUri,
                                     const std::string& textureUri, float scale, float yaw) {
    GameObjectHandle child;
    MeshRenderComponent* const mesh = addMeshChild(
        meshUri, textureUri, scale,
        [&position, yaw](TransformComponent& at) {
            // Side decorations stay at local z 0, level with the block's own depth; only front
            // decorations choose their z.
            at.setLocalPosition({position.x, position.y, 0.0F});
            at.setEulerOrientation({0.0F, yaw, 0.0F});
        },
        &child);
    if (child.get() != nullptr) {
        // Passes the mesh rather than the handle, and it is null when the child exists but its
        // mesh component could not be made.
        engine::callScriptFunction(getLua(), "pushSideDecoration", mesh);
    }
}

}  // namespace game
