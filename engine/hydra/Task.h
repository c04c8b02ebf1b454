#pragma once
// The base of the task tree: timed behaviour that a game object's TaskComponent runs in the world's
// fixed steps (engine/hydra/TaskComponent.h). Containers run their children one after another, in
// parallel or in loops; leaf tasks wait, tween a value, call back or destroy the object. A task keeps
// no pointer to its object: start and update receive the object of the component that runs it, so
// one task acts on whatever object runs it. A container owns its children.

#include <memory>
#include <utility>

#include "engine/core/LifeTracked.h"
#include "engine/core/casting/ClassInfo.h"
#include "engine/lua/NativeMemoryCharge.h"

namespace engine::hydra {

class ContainerTask;
class GameObject;
class TaskComponent;
class TaskComponentSystem;

// Scripts hold tasks (a task made by a script is its value's until a container or a component takes
// it over): a value kept past the task's deletion reads as destroyed.
class Task : public class_base, public LifeTracked {
    KR_CLASS(Task, class_base)

    Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() override = default;

    [[nodiscard]] virtual bool isFinished() const = 0;
    // Makes the task active and resets what it counts.
    virtual void start(GameObject* object) = 0;
    // One fixed step of `dt` seconds, run by `component` for `object`.
    virtual void update(GameObject* object, TaskComponent* component, float dt) = 0;
    virtual void stop() = 0;

    [[nodiscard]] bool isActive() const { return m_active; }

    // The share of the script VM's native memory cap that a task made by a script holds until it
    // is deleted.
    void adoptNativeCharge(lua::NativeMemoryCharge charge) { m_native_charge = std::move(charge); }

protected:
    bool m_active = false;

protected:
    // The classes whose steps the task system runs without a virtual call when a tree has the
    // common shape (a root sequence around a loop around a position tween). Each is final, so the
    // tag names the object's exact class.
    enum class Kind : unsigned char { Other, Sequence, Loop, MoveOffset };
    Kind m_kind = Kind::Other;

    // Whether the task system steps this task's tree from its own packed copy of the tween's
    // values (TaskComponentSystem.h); while it does, the task's own counters are stale.
    [[nodiscard]] bool isSteppedPacked() const { return m_packed_by != nullptr; }
    // Called by every operation of a task in such a tree before it reads or changes anything: hands
    // the tree back to the ordinary walk, with the packed values written back first.
    void leavePackedStep() {
        if (m_packed_by != nullptr) {
            returnToWalk();
        }
    }

private:
    friend class ContainerTask;
    friend class TaskComponentSystem;

    // Set by the containers, so that code looking into a running tree (the task system asking for
    // memory early) tells them apart without a virtual call.
    bool m_is_container = false;
    // The container that holds the task; null for a task of no tree, and for the top of one.
    ContainerTask* m_container = nullptr;
    lua::NativeMemoryCharge m_native_charge;
    // The component whose packed step holds this task's tree; null while the walk runs it.
    TaskComponent* m_packed_by = nullptr;

    void returnToWalk();
};

}  // namespace engine::hydra
