#pragma once
// One block of the course, on which the ninja runs: it places its game object, gives it a thin
// kinematic platform collider along its top that only category 4 touches (the player's main terrain
// collider, so that the player passes up through it and lands on it from above), puts its mesh in a
// static child object, and adds decorations in front of it or at its side. The script hears of what
// was made through "returnLuaData" (the mesh), "pushFrontDecoration" (the decoration's object) and
// "pushSideDecoration" (the decoration's mesh).
//
// A structure is placed relative to its owner: one without an owner is not built (one warning).

#include <string>

#include "engine/core/Watched.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine::hydra {
class GameObject;
class MeshRenderComponent;
class TransformComponent;
}  // namespace engine::hydra

namespace game {

class Structure : public engine::hydra::LuaBehavior {
    KR_CLASS(Structure, engine::hydra::LuaBehavior)

    // Sizes in world units a width unit.
    static constexpr float kWidthUnit = 1.44F;
    static constexpr float kHalfWidthUnit = 0.72F;
    static constexpr float kPlatformOverhang = 0.4F;
    static constexpr float kPlatformHeight = 0.0001F;
    static constexpr float kPlatformDrop = 0.1F;
    static constexpr float kMeshScale = 0.00725F;
    static constexpr float kFrontDepth = 2.0F;

    Structure() = default;
    ~Structure() override = default;

    // Marks the object static and caches its transform.
    void attached(const class_base* initialData) override;

    // Builds the block of `width` units at `position`, `depthIndex` steps behind the front. The
    // first and fifth arguments are not used.
    virtual void construct(int unused, const Vector2<float>& position, int depthIndex, int width, int unused2,
                           const std::string& meshUri, const std::string& textureUri);
    virtual void createSideDecoration(const Vector2<float>& position, const std::string& meshUri,
                                      const std::string& textureUri, float scale, float yaw);
    virtual void createFrontDecoration(const Vector3<float>& position, const std::string& meshUri,
                                       const std::string& textureUri, float scale);

private:
    // A static child of the structure with a mesh of the built-in opaque material; the child is
    // placed by `place` before the mesh is added.
    template <class Place>
    engine::hydra::MeshRenderComponent* addMeshChild(const std::string& meshUri,
                                                     const std::string& textureUri, float scale,
                                                     const Place& place,
                                                     engine::hydra::GameObjectHandle* child);

    engine::Watched<engine::hydra::TransformComponent> m_transform;
    bool m_warned_no_owner = false;
};

}  // namespace game
