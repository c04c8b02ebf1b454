#pragma once
// The system of a world's task components: it places each component behind a node of its own list
// in the same pool block and, in fixed phase 50, ticks the components in the order they were made.
// A component is ticked when its object's layers share a bit with the layer mask, or when they are 0
// and unlayered objects are included (the defaults tick every component); a detached component is
// passed over until the world frees it.
//
// Most running trees sit in one shape for many steps: a root sequence at a loop at a position tween
// that neither starts nor ends in the step. Once a tick leaves a component's tree in that shape, the
// system copies the tween's values (time, curve, start, end, last value, the transform it moves) into
// an array beside the creation order and steps them there, in the same place of the walk and with
// the same arithmetic, without reading the component or its tasks. Whatever could change the shape
// (a task of the tree started, stopped, updated, cleared, added to or deleted; the component cleared,
// skipped or destroyed; the object's transform removed) first writes the values back and hands the
// tree to the ordinary walk; so does the tween's last step, which hands over to the next task.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/CreationOrder.h"
#include "engine/math/Vector3.h"

namespace engine::hydra {

class GameObject;
class MoveOffsetTask;
class SequenceTask;
class TaskComponent;
class TimedTask;
class TransformComponent;

class TaskComponentSystem : public ComponentSystem {
    KR_CLASS(TaskComponentSystem, ComponentSystem)

    static constexpr std::uint32_t kTickPhase = 50;
    static constexpr std::uint32_t kPriority = 100;

    // In front of every component, in the same block.
    struct alignas(16) Node {
        Node* next = nullptr;
        Node* prev = nullptr;
        bool skip = false;
        // Its place in the system's order array while linked.
        std::uint32_t order = 0;
    };

    TaskComponentSystem();
    // Unlinks every node; the world has destroyed the components by then.
    ~TaskComponentSystem() override;

    // {50, 100}.
    void getUpdatePhases(std::vector<UpdatePhase>& out) override;
    void getComponentTypes(std::vector<const casting::class_info*>& out) override;
    void attach(const MempoolPtr* pool) override;
    void update(std::uint32_t phase, float dt) override;
    // Null, with a diagnostic, for a class that is no task component and when the pool has no room.
    Component* createComponent(const casting::class_info& cls) override;
    void destroyComponent(Component* component) override;

    // One tick: the last root sequence is updated, or, when it has finished, emptied and re-armed;
    // after a clear, the older sequences are deleted.
    void tickComponent(TaskComponent& component, float dt);
    void skip(TaskComponent& component);

    // Hands the component's tree back to the ordinary walk when the packed step holds it, its
    // tween's values written back; nothing otherwise.
    static void leavePackedStep(TaskComponent& component);
    // The remaining time of a tween that the packed step holds.
    [[nodiscard]] static float packedRemaining(const TimedTask& tween);
    // How many components' trees the packed step holds.
    [[nodiscard]] std::size_t getPackedCount() const;

    [[nodiscard]] std::int32_t getLinkedCount() const { return m_linked; }
    [[nodiscard]] std::int32_t getCreatedCount() const { return m_created; }

    [[nodiscard]] static Node* nodeOf(const TaskComponent* component);
    [[nodiscard]] static TaskComponent* componentOf(const Node* node);

private:
    // The step of the most common running tree, a root sequence at a loop at a position tween that
    // goes on past this step, with direct calls instead of the containers' virtual walk; false, having
    // changed nothing, for any other tree or state.
    static bool tickTweenLoop(SequenceTask& sequence, GameObject* object, TaskComponent& component, float dt);
    // The active position tween under the active loop that the sequence runs; null for any other
    // shape.
    [[nodiscard]] static MoveOffsetTask* tweenOfLoop(const SequenceTask& sequence);

    // A tween stepped from the array, at its component's place in the creation order; `tween` is
    // null where the walk runs the tree. 64 bytes.
    struct PackedTween {
        float remaining = 0.0F;
        float duration = 0.0F;
        int curve = 0;
        Vector3<float> start;
        Vector3<float> end;
        Vector3<float> last;
        TransformComponent* target = nullptr;
        MoveOffsetTask* tween = nullptr;
    };

    // The tween's step as MoveOffsetTask::update makes it; false, having changed nothing, when it
    // is the tween's last.
    static bool stepPacked(PackedTween& packed, float dt);
    // After a tick at `index`: copies the tree into the array when it is in the packed shape.
    void packIfSteady(std::size_t index, TaskComponent& component);
    // Writes the values back to the tween and unmarks the tree's tasks.
    static void unpack(PackedTween& packed);
    // Every entry unpacked and the array sized to the order (after the order moved places).
    void unpackAll();
    void tick(TaskComponent& component, float dt);
    void unlink(Node* node);

    std::int32_t m_linked = 0;
    Node m_list;
    const MempoolPtr* m_pool = nullptr;
    std::int32_t m_created = 0;
    // While they take every object, the packed step needs no look at the layers; whatever changes
    // them must hand every packed tree back to the walk (unpackAll) first.
    std::uint32_t m_layer_mask = ~0U;
    bool m_include_unlayered = true;
    // The linked nodes in list order, for a walk that can look ahead without chasing the links;
    // an unlinked node leaves a null until the next walk closes the gaps.
    CreationOrder<Node> m_order;
    // One entry per place of m_order.
    std::vector<PackedTween> m_packed;
    bool m_walking = false;
};

}  // namespace engine::hydra
