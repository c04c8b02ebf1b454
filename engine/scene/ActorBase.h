#pragma once
// The base of every object in the scene tree: games, cameras, sprites, widgets and effects.
//
// An actor owns its children, carries a local transform (location, optional rotation, optional
// scale), a colour, a material with its per-actor binding, an optional mesh, flags that the
// renderer reads and an optional script table whose functions "initialize", "created", "destroy"
// and "tick" are called at the matching moments of its life.
//
// Life: constructed -> spawn (initialize, description, setOwner, created) -> ticked with its owner
// -> destroy (the script's "destroy", the flag, the children) -> deleted with its subtree by the
// next purge of an owner. A destroyed actor stays in the tree, skipped by the tick and by rendering,
// until then.
//
// Ownership: an actor owns its children. One without an owner belongs to whoever made it (spawn
// takes it as a std::unique_ptr and hands it to its owner); placing it under an owner hands it to
// that owner, and setOwner(nullptr) hands it back to the caller, who places or deletes it. An actor
// deleted with children still under it deletes them too.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/LifeTracked.h"
#include "engine/core/URI.h"
#include "engine/core/Watched.h"
#include "engine/core/casting/ClassInfo.h"
#include "engine/math/BoundingBox.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/scene/ActorDescription.h"
#include "krlb/Ref.h"

namespace engine {

class ActorBase;
class Engine;
class Game;
class Material;
class MaterialBinding;
class MeshResource;
class RootGame;
class TextureResource;

namespace actions {
class Action;
class SequenceAction;
}  // namespace actions

// Refers to an actor without owning it, and reads null once the actor has been deleted.
using ActorLink = Watched<ActorBase>;

class ActorBase : public class_base, public LifeTracked {
    KR_CLASS(ActorBase, class_base)

    ActorBase();
    ActorBase(const ActorBase&) = delete;
    ActorBase& operator=(const ActorBase&) = delete;
    ~ActorBase() override;

    virtual void initialize();
    virtual void created();
    virtual void destroy();
    virtual void setLabel(const std::string& label);
    virtual void setMaterial(std::shared_ptr<Material> material);
    // A material that cannot be had sets a null material (and a null binding).
    virtual void setMaterial(const URI& uri);
    virtual void setLocation(const Vector3<float>& location);
    virtual void setScale(const Vector3<float>& scale);
    // In degrees; kept in radians.
    virtual void setRotation(const Vector3<float>& degrees);
    virtual void setColor(const Color<float>& color);
    [[nodiscard]] virtual std::optional<BoundingBox> getMeshBounds() const;
    // T Rx Ry Rz S: a point of the actor's own space into its owner's space.
    [[nodiscard]] virtual Matrix4 getLocalTransform() const;
    virtual void tick(float dt);
    virtual void setOwner(ActorBase* owner);
    // The nearest owner (never the actor itself) that is a game.
    [[nodiscard]] virtual Game* getGame() const;
    // The engine of the root game above; null for an actor that is not under a root game.
    [[nodiscard]] virtual Engine* getEngine() const;

    // Brings `actor` to life under `owner`, which owns it from the moment it is placed there:
    // initialize, the description, setOwner, created. A null actor is returned as null without any
    // call; an actor without an owner to take it is deleted unspawned, with a warning. Should a step
    // throw before the owner has it, the actor goes with the exception.
    static ActorBase* spawn(ActorBase* owner, std::unique_ptr<ActorBase> actor,
                            const ActorDescription& description);
    static ActorBase* spawnWithDefaults(ActorBase* owner, std::unique_ptr<ActorBase> actor);
    // Spawns again an actor that an owner holds already: initialize, the description, setOwner (to
    // the end of `owner`'s children when it is another owner), created. Null, without any call, for
    // a null owner or actor and for an actor that no owner holds (spawn hands such an actor over);
    // null after the initialize and the description when `owner` cannot take it (it is the actor
    // or one of its children).
    static ActorBase* respawn(ActorBase* owner, ActorBase* actor, const ActorDescription& description);
    template <class T>
    static T* spawn(ActorBase* owner, std::unique_ptr<T> actor, const ActorDescription& description = {}) {
        T* const raw = actor.get();
        return spawn(owner, std::unique_ptr<ActorBase>(std::move(actor)), description) != nullptr ? raw
                                                                                                  : nullptr;
    }

    [[nodiscard]] std::uint32_t getId() const { return m_id; }
    [[nodiscard]] const std::string& getLabel() const { return m_label; }

    [[nodiscard]] const std::shared_ptr<Material>& getMaterial() const { return m_material; }
    [[nodiscard]] const std::shared_ptr<MaterialBinding>& getMaterialBinding() const {
        return m_material_binding;
    }
    void setTexture(std::shared_ptr<TextureResource> texture);
    void setTexture(int unit, std::shared_ptr<TextureResource> texture);
    // Loads with the texture options {5, false, false}; a failed load empties unit 0.
    void setTexture(const URI& uri);
    void setMesh(std::shared_ptr<MeshResource> mesh);
    void setMesh(const URI& uri);
    [[nodiscard]] const std::shared_ptr<MeshResource>& getMesh() const { return m_mesh; }

    [[nodiscard]] const Vector3<float>& getLocation() const { return m_location; }
    // One shared (1, 1, 1) when no scale is set.
    [[nodiscard]] const Vector3<float>& getScale() const;
    // In degrees; (0, 0, 0) when no rotation is set.
    [[nodiscard]] Vector3<float> getRotation() const;
    [[nodiscard]] bool hasScale() const { return m_scale.has_value(); }
    [[nodiscard]] bool hasRotation() const { return m_rotation.has_value(); }
    // In radians, as set.
    [[nodiscard]] const std::optional<Vector3<float>>& getRotationRadians() const { return m_rotation; }
    [[nodiscard]] const Color<float>& getColor() const { return m_color; }

    [[nodiscard]] bool getForceColor() const { return m_force_color; }
    void setForceColor(bool force) { m_force_color = force; }
    [[nodiscard]] bool getHiddenFlag() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    [[nodiscard]] bool getHiddenRecursive() const { return m_hidden_recursive; }
    void setHiddenRecursive(bool hidden) { m_hidden_recursive = hidden; }
    [[nodiscard]] float getDeltaTimeFactor() const { return m_delta_time_factor; }
    void setDeltaTimeFactor(float factor) { m_delta_time_factor = factor; }
    [[nodiscard]] bool getRenderableOnlyIfCameraTargetNode() const {
        return m_renderable_only_if_camera_target_node;
    }
    void setRenderableOnlyIfCameraTargetNode(bool only) { m_renderable_only_if_camera_target_node = only; }
    [[nodiscard]] bool getStatic() const { return m_static; }
    void setStatic(bool isStatic) { m_static = isStatic; }
    [[nodiscard]] bool isDestroyed() const { return m_destroyed; }
    // Its own hidden flag, or hidden_recursive on itself or on any owner above it.
    [[nodiscard]] bool isHidden() const;

    [[nodiscard]] ActorBase* getOwner() const { return m_owner; }
    [[nodiscard]] std::int32_t getDepth() const { return m_depth; }
    // Counts the null entries that moved children leave until the next purge.
    [[nodiscard]] std::size_t getNumOwned() const { return m_owned.size(); }
    // Null for a negative or out-of-range index.
    [[nodiscard]] ActorBase* getOwned(int index) const;
    [[nodiscard]] const std::vector<std::unique_ptr<ActorBase>>& getAllOwned() const { return m_owned; }
    // The top of the owner chain when it is a root game; null for an actor without owner.
    [[nodiscard]] RootGame* getRootGame() const;

    [[nodiscard]] static const ActorBase* getLowestCommonAncestor(const ActorBase* a, const ActorBase* b);
    [[nodiscard]] static ActorBase* getLowestCommonAncestor(ActorBase* a, ActorBase* b) {
        return const_cast<ActorBase*>(getLowestCommonAncestor(static_cast<const ActorBase*>(a), b));
    }
    // Takes a point of `from`'s space into `to`'s space; the identity without a common ancestor.
    [[nodiscard]] static Matrix4 getTransformBetween(const ActorBase* from, const ActorBase* to);
    // The location in the space of `reference`.
    [[nodiscard]] Vector3<float> getRelativeLocation(const ActorBase* reference) const;
    // The location in the space of the actor's game.
    [[nodiscard]] Vector3<float> getWorldLocation() const;
    // Places the actor at a point of its game's plane z = 0, keeping its own z.
    void setWorldLocation2D(const Vector2<float>& point);

    // Actions. The actor keeps root sequences and runs only the last one, from its tick (after the
    // texture animations, before the script's "tick").
    //
    // Takes ownership of `action` (null is ignored), makes the actor its target and appends it to
    // the last root sequence, made and started first when there is none. Returns the action.
    actions::Action* addAction(std::unique_ptr<actions::Action> action);
    template <class A>
    A* addAction(std::unique_ptr<A> action) {
        A* const raw = action.get();
        (void)addAction(std::unique_ptr<actions::Action>(std::move(action)));
        return raw;
    }
    // When there are actions: starts a fresh root sequence and marks the clear pending. Containers
    // run no further child while it is pending, and the older roots are deleted at the end of the
    // action update (the running one when the clear comes from inside an action, else the next),
    // so that no running action is deleted under its feet.
    void clearActions();
    // Whether the last root sequence holds at least one action.
    [[nodiscard]] bool hasActions() const;
    [[nodiscard]] bool areActionsCleared() const { return m_actions_cleared; }
    // Runs the last root sequence for `dt`, or empties and restarts it once everything in it has
    // finished; then deletes the older roots when a clear is pending.
    void updateActions(float dt);

    void setLua(krlb::Ref table) { m_script_table = std::move(table); }
    [[nodiscard]] const krlb::Ref& getLua() const { return m_script_table; }
    [[nodiscard]] bool hasLua() const { return !m_script_table.empty(); }

    // Destroys every child (each once, its own children with it).
    void destroyOwned();

    // Deletes the destroyed actors below this one, each with its whole subtree, and erases the
    // entries that moved children left. Only the branches where something died or moved are
    // walked.
    void purgeDestroyed();
    // Deletes `actor` and everything below it, whatever their flags, children first (each while
    // its owner is still whole).
    static void deleteWithSubtree(std::unique_ptr<ActorBase> actor);

private:
    friend void tickActorTree(ActorBase* actor, float dt);

    void applyDescription(const ActorDescription& description);
    void pushRootSequence();
    void renumberSubtree();
    [[nodiscard]] bool isOwnerOf(const ActorBase* actor) const;
    // The slot of the owner's children that holds this actor, or null.
    [[nodiscard]] std::unique_ptr<ActorBase>* slotInOwner();
    // Marks `owner` and those above it as having something for the purge.
    static void notePurge(ActorBase* owner);

    std::uint32_t m_id;
    ActorBase* m_owner = nullptr;
    std::vector<std::unique_ptr<ActorBase>> m_owned;
    // Where this actor sits in its owner's m_owned, so that finding its slot costs no walk.
    std::size_t m_slot = 0;
    std::int32_t m_depth = 0;
    std::vector<std::unique_ptr<actions::SequenceAction>> m_actions;
    std::shared_ptr<Material> m_material;
    std::shared_ptr<MaterialBinding> m_material_binding;
    std::shared_ptr<MeshResource> m_mesh;
    std::string m_label;
    Vector3<float> m_location;
    std::optional<Vector3<float>> m_scale;
    std::optional<Vector3<float>> m_rotation;
    Color<float> m_color{1.0F, 1.0F, 1.0F, 1.0F};
    float m_delta_time_factor = 1.0F;
    krlb::Ref m_script_table;
    bool m_destroyed = false;
    // Something below died or left an empty slot; every owner above a pending actor is pending.
    bool m_purge_pending = false;
    bool m_destroying = false;
    bool m_force_color = false;
    bool m_hidden = false;
    bool m_hidden_recursive = false;
    bool m_renderable_only_if_camera_target_node = false;
    bool m_static = false;
    bool m_actions_cleared = false;
};

// The engine's tick of an actor tree: a destroyed actor is skipped with its subtree; every other
// one scales dt by its delta_time_factor, ticks, and then ticks its children with the scaled time:
// those it has after its own tick, not those appended to it while they tick.
void tickActorTree(ActorBase* actor, float dt);

}  // namespace engine
