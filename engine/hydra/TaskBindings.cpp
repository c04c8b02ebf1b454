#include "engine/hydra/TaskBindings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/hydra/BindingHelpers.h"
#include "engine/hydra/ColorOffsetTask.h"
#include "engine/hydra/ColorTask.h"
#include "engine/hydra/ContainerTask.h"
#include "engine/hydra/DestroyTask.h"
#include "engine/hydra/FiniteLoopTask.h"
#include "engine/hydra/InterpTask.h"
#include "engine/hydra/LoopTask.h"
#include "engine/hydra/LuaAlphaTask.h"
#include "engine/hydra/LuaTask.h"
#include "engine/hydra/MoveOffsetTask.h"
#include "engine/hydra/MoveTask.h"
#include "engine/hydra/RotateOffsetTask.h"
#include "engine/hydra/RotateTask.h"
#include "engine/hydra/ScaleOffsetTask.h"
#include "engine/hydra/ScaleTask.h"
#include "engine/hydra/SequenceTask.h"
#include "engine/hydra/SleepTask.h"
#include "engine/hydra/SplitTask.h"
#include "engine/hydra/TaskComponent.h"
#include "engine/hydra/TaskComponentSystem.h"
#include "engine/hydra/TimedTask.h"
#include "engine/hydra/UVTask.h"
#include "engine/hydra/WaitWorldFrameTask.h"
#include "engine/lua/ScriptLimiter.h"
#include "engine/math/Color.h"
#include "engine/math/ColorOffset.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/resources/TextureResource.h"
#include "krlb/ClassBinder.h"
#include "krlb/Error.h"
#include "krlb/Function.h"

namespace engine::hydra {

namespace {

using detail::noResult;
using detail::self;
using V2 = Vector2<float>;
using V3 = Vector3<float>;

// A task made for a script, charged to the script's VM first (which raises when the native memory
// cap is reached). As a constructor, its arguments are read by position from 2 on, without a count
// test; numbers missing read as 0.
template <class T, class... Args>
std::unique_ptr<T> newTask(lua_State* L, Args... args) {
    lua::NativeMemoryCharge charge =
        lua::ScriptLimiter::chargeNative(L, sizeof(T), T::staticClassInfo().m_name);
    auto task = std::make_unique<T>(std::forward<Args>(args)...);
    task->adoptNativeCharge(std::move(charge));
    return task;
}

// Any value is taken as the function: one that cannot be called fails, reported, when it is called.
krlb::Function functionAt(lua_State* L, int index) {
    lua_pushvalue(L, index);
    return {L, luaL_ref(L, LUA_REGISTRYINDEX)};
}

int makeLuaTask(lua_State* L) {
    const float duration = krlb::Stack<float>::get(L, 2);
    krlb::push(L, newTask<LuaTask>(L, duration, functionAt(L, 3)));
    return 1;
}

int makeLuaAlphaTask(lua_State* L) {
    const float duration = krlb::Stack<float>::get(L, 2);
    krlb::Function start = functionAt(L, 3);
    krlb::Function update = functionAt(L, 4);
    krlb::push(L, newTask<LuaAlphaTask>(L, duration, std::move(start), std::move(update)));
    return 1;
}

// Attempts: the class table alone (one frame); (class table, number).
int makeWaitWorldFrameTask(lua_State* L) {
    if (lua_gettop(L) == 1) {
        krlb::push(L, newTask<WaitWorldFrameTask>(L));
        return 1;
    }
    if (lua_gettop(L) == 2 && lua_isnumber(L, 2) != 0) {
        krlb::push(L, newTask<WaitWorldFrameTask>(L, krlb::check<std::int32_t>(L, 2)));
        return 1;
    }
    krlb::noMatchingOverload(L);
}

bool holds(const ContainerTask& container, const Task* task) {
    std::vector<const ContainerTask*> open{&container};
    while (!open.empty()) {
        const ContainerTask* const current = open.back();
        open.pop_back();
        for (std::size_t i = 0; i < current->getTaskCount(); ++i) {
            const Task* const child = current->getTask(i);
            if (child == task) {
                return true;
            }
            if (const auto* const inner = ContainerTask::fast_cast(child)) {
                open.push_back(inner);
            }
        }
    }
    return false;
}

// The task at argument 2, taken over from its script value. A task belongs to one owner: one that a
// container or a component holds already is refused, and so is a container that would end up
// inside itself, or a tree deeper than the task walks' recursion allows below `levelsAbove` levels.
std::unique_ptr<Task> takeTask(lua_State* L, const char* operation, const Task* into,
                               std::size_t levelsAbove) {
    Task& task = detail::argument<Task>(L, 2);
    if (!krlb::owns(L, 2)) {
        krlb::raise(L, std::string(operation) + " - the task belongs to a task tree already");
    }
    const auto* const container = ContainerTask::fast_cast(&task);
    if (&task == into || (container != nullptr && into != nullptr && holds(*container, into))) {
        krlb::raise(L, std::string(operation) + " - a container cannot hold itself");
    }
    if (levelsAbove + ContainerTask::levelsOf(task) > ContainerTask::kMostLevels) {
        krlb::raise(L, std::string(operation) + " - the task tree would nest deeper than " +
                           std::to_string(ContainerTask::kMostLevels) + " levels");
    }
    return krlb::takeOwnership<Task>(L, 2);
}

int componentAdd(lua_State* L) {
    TaskComponent& component = self<TaskComponent>(L);
    // Below the component's own sequence.
    component.add(takeTask(L, "TaskComponent::add", nullptr, 1));
    return noResult(L);
}

int componentClear(lua_State* L) {
    self<TaskComponent>(L).clear();
    return noResult(L);
}

int containerAdd(lua_State* L) {
    ContainerTask& container = self<ContainerTask>(L);
    const Task& task = detail::argument<Task>(L, 2);
    for (std::size_t i = 0; i < container.getTaskCount(); ++i) {
        if (container.getTask(i) == &task) {
            return noResult(L);
        }
    }
    container.add(takeTask(L, "ContainerTask::add", &container, container.levelsDown()));
    return noResult(L);
}

int containerClear(lua_State* L) {
    self<ContainerTask>(L).clear();
    return noResult(L);
}

int taskCount(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(detail::argument<const ContainerTask>(L, 1).getTaskCount()));
    return 1;
}

int uvSetScale(lua_State* L) {
    UVTask& task = self<UVTask>(L);
    task.setScale(detail::argument<const V2>(L, 2), detail::argument<const V2>(L, 3));
    return noResult(L);
}

int uvSetLocation(lua_State* L) {
    UVTask& task = self<UVTask>(L);
    task.setLocation(detail::argument<const V2>(L, 2), detail::argument<const V2>(L, 3));
    return noResult(L);
}

int uvSetRotation(lua_State* L) {
    self<UVTask>(L).setRotation(krlb::Stack<float>::get(L, 2), krlb::Stack<float>::get(L, 3));
    return noResult(L);
}

template <class T, class Base>
krlb::ClassScope<T> bindTask(lua_State* L, const char* name) {
    return krlb::defineClass<T, Base>(krlb::Scope(krlb::globals(L)), name);
}

template <class T, class Base, class... Args>
void bindMadeTask(lua_State* L, const char* name) {
    bindTask<T, Base>(L, name).constructor(krlb::factory<&newTask<T, Args...>>);
}

}  // namespace

void registerTaskBindings(lua_State* L) {
    (void)detail::bindClass<TaskComponentSystem>(L, "TaskComponentSystem");
    detail::bindClass<TaskComponent>(L, "TaskComponent")
        .method("add", krlb::guard<&componentAdd>)
        .method("clear", krlb::guard<&componentClear>);

    (void)krlb::defineClass<Task>(krlb::Scope(krlb::globals(L)), "Task");
    bindTask<ContainerTask, Task>(L, "ContainerTask")
        .method("add", krlb::guard<&containerAdd>)
        .method("clear", krlb::guard<&containerClear>)
        .getter("num_tasks", krlb::guard<&taskCount>);
    bindMadeTask<SequenceTask, ContainerTask>(L, "SequenceTask");
    bindMadeTask<LoopTask, ContainerTask>(L, "LoopTask");
    bindMadeTask<FiniteLoopTask, ContainerTask, std::int32_t>(L, "FiniteLoopTask");
    bindMadeTask<SplitTask, ContainerTask>(L, "SplitTask");
    (void)bindTask<TimedTask, Task>(L, "TimedTask");
    bindTask<InterpTask, TimedTask>(L, "InterpTask")
        .constant("Lerp", 0)
        .constant("Smooth", 1)
        .constant("Ramp", 2)
        .constant("Fall", 3);
    bindMadeTask<ScaleTask, InterpTask, float, int, const V3&>(L, "ScaleTask");
    bindMadeTask<ScaleOffsetTask, InterpTask, float, int, const V3&>(L, "ScaleOffsetTask");
    bindMadeTask<MoveTask, InterpTask, float, int, const V3&>(L, "MoveTask");
    bindMadeTask<MoveOffsetTask, InterpTask, float, int, const V3&>(L, "MoveOffsetTask");
    bindMadeTask<RotateTask, InterpTask, float, int, const V3&>(L, "RotateTask");
    bindMadeTask<RotateOffsetTask, InterpTask, float, int, const V3&>(L, "RotateOffsetTask");
    bindMadeTask<ColorTask, InterpTask, float, int, const Color<float>&>(L, "ColorTask");
    bindMadeTask<ColorOffsetTask, InterpTask, float, int, const ColorOffset<float>&>(L, "ColorOffsetTask");
    bindMadeTask<SleepTask, TimedTask, float>(L, "SleepTask");
    bindMadeTask<DestroyTask, TimedTask, float>(L, "DestroyTask");
    bindTask<LuaTask, TimedTask>(L, "LuaTask").constructor(krlb::guard<&makeLuaTask>);
    bindTask<LuaAlphaTask, InterpTask>(L, "LuaAlphaTask").constructor(krlb::guard<&makeLuaAlphaTask>);
    bindTask<UVTask, InterpTask>(L, "UVTask")
        .constructor(krlb::factory<&newTask<UVTask, float, int, std::shared_ptr<TextureResource>>>)
        .method("setScale", krlb::guard<&uvSetScale>)
        .method("setLocation", krlb::guard<&uvSetLocation>)
        .method("setRotation", krlb::guard<&uvSetRotation>);
    // Its native base is Task; no operation tests for InterpTask or TimedTask, so the script base
    // makes no difference.
    bindTask<WaitWorldFrameTask, Task>(L, "WaitWorldFrameTask")
        .constructor(krlb::guard<&makeWaitWorldFrameTask>);
}

}  // namespace engine::hydra
