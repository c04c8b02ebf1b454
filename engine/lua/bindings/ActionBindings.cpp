#include "engine/lua/bindings/ActionBindings.h"

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/actions/AlphaAction.h"
#include "engine/actions/AlphaOffsetAction.h"
#include "engine/actions/ColorAction.h"
#include "engine/actions/ColorOffsetAction.h"
#include "engine/actions/DeltaTimeAction.h"
#include "engine/actions/DestroyAction.h"
#include "engine/actions/FiniteLoopAction.h"
#include "engine/actions/InterpAction.h"
#include "engine/actions/LoopAction.h"
#include "engine/actions/LuaAction.h"
#include "engine/actions/LuaAlphaAction.h"
#include "engine/actions/MoveAction.h"
#include "engine/actions/MoveOffsetAction.h"
#include "engine/actions/RotateAction.h"
#include "engine/actions/RotateOffsetAction.h"
#include "engine/actions/ScaleAction.h"
#include "engine/actions/ScaleOffsetAction.h"
#include "engine/actions/SleepAction.h"
#include "engine/actions/SplitAction.h"
#include "engine/actions/TimedAction.h"
#include "engine/actions/UVAction.h"
#include "engine/actions/WaitFrameAction.h"
#include "engine/actions/WorldSizeAction.h"
#include "engine/actions/ZoomFactorAction.h"
#include "engine/actions/ZoomFactorOffsetAction.h"
#include "engine/lua/bindings/BindingConventions.h"
#include "engine/math/Color.h"
#include "engine/math/ColorOffset.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/scene/actions/Action.h"
#include "engine/scene/actions/ContainerAction.h"
#include "engine/scene/actions/SequenceAction.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

using namespace engine::actions;
using V2f = Vector2<float>;
using V3f = Vector3<float>;
using Colour = Color<float>;
using Offset = ColorOffset<float>;

// Whether `container` is `action` or lies anywhere below it.
bool holds(const Action& action, const ContainerAction& container) {
    std::vector<const Action*> pending{&action};
    while (!pending.empty()) {
        const Action* const next = pending.back();
        pending.pop_back();
        if (next == &container) {
            return true;
        }
        if (const auto* const inner = ContainerAction::fast_cast(next)) {
            for (std::size_t i = 0; i < inner->getNumActions(); ++i) {
                pending.push_back(inner->getAction(i));
            }
        }
    }
    return false;
}

// A child of the container stays one, once; any other action must be the script's to hand over,
// and may not hold the container (it would own itself).
void addAction(lua_State* L, ContainerAction& container, Action& action) {
    for (std::size_t i = 0; i < container.getNumActions(); ++i) {
        if (container.getAction(i) == &action) {
            return;
        }
    }
    if (holds(action, container)) {
        krlb::raise(L,
                    "ContainerAction::addAction - an action cannot hold itself or a container that holds it");
    }
    (void)container.addAction(adopt<Action>(L, 2, "Action"));
}

std::unique_ptr<ColorOffsetAction> colorOffsetOf(float duration, int curve, const Offset& offset) {
    return std::make_unique<ColorOffsetAction>(duration, curve, offset);
}
std::unique_ptr<ColorOffsetAction> colorOffsetOfColour(float duration, int curve, const Colour& colour) {
    return std::make_unique<ColorOffsetAction>(duration, curve,
                                               Offset(colour.r, colour.g, colour.b, colour.a));
}

std::unique_ptr<WorldSizeAction> worldSize(float duration, int curve, float size) {
    return std::make_unique<WorldSizeAction>(duration, curve, V2f(size, size));
}

template <class T, class Base>
krlb::ClassScope<T> bind(const krlb::Scope& root, const char* name) {
    return krlb::defineClass<T, Base>(root, name);
}

// An interpolating action made from (duration, curve, target).
template <class T, class Target>
void bindInterp(const krlb::Scope& root, const char* name) {
    bind<T, InterpAction>(root, name).template constructor<float, int, Target>();
}

}  // namespace

void registerActionBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    const krlb::Scope root(krlb::globals(L));
    (void)krlb::defineClass<Action>(root, "Action");
    bind<ContainerAction, Action>(root, "ContainerAction")
        .method<&addAction>("addAction")
        .method<&ContainerAction::clearActions>("clearActions")
        .readOnly<&ContainerAction::getNumActions>("num_actions");
    bind<SequenceAction, ContainerAction>(root, "SequenceAction").constructor<>();
    bind<LoopAction, ContainerAction>(root, "LoopAction").constructor<>();
    bind<FiniteLoopAction, ContainerAction>(root, "FiniteLoopAction").constructor<int>();
    bind<SplitAction, ContainerAction>(root, "SplitAction").constructor<>();
    bind<TimedAction, Action>(root, "TimedAction").constructor<float>();
    bind<InterpAction, TimedAction>(root, "InterpAction")
        .constant("Lerp", 0)
        .constant("Smooth", 1)
        .constant("Ramp", 2)
        .constant("Fall", 3);
    bindInterp<ScaleAction, const V3f&>(root, "ScaleAction");
    bindInterp<ScaleOffsetAction, const V3f&>(root, "ScaleOffsetAction");
    bindInterp<MoveAction, const V3f&>(root, "MoveAction");
    bindInterp<MoveOffsetAction, const V3f&>(root, "MoveOffsetAction");
    bindInterp<RotateAction, const V3f&>(root, "RotateAction");
    bindInterp<RotateOffsetAction, const V3f&>(root, "RotateOffsetAction");
    bindInterp<ColorAction, const Colour&>(root, "ColorAction");
    using krlb::Factory;
    bind<ColorOffsetAction, InterpAction>(root, "ColorOffsetAction")
        .constructor(krlb::overloads<Factory<&colorOffsetOf>, Factory<&colorOffsetOfColour>>);
    bindInterp<AlphaAction, float>(root, "AlphaAction");
    bindInterp<AlphaOffsetAction, float>(root, "AlphaOffsetAction");
    bindInterp<DeltaTimeAction, float>(root, "DeltaTimeAction");
    bind<SleepAction, TimedAction>(root, "SleepAction").constructor<float>();
    bind<DestroyAction, TimedAction>(root, "DestroyAction").constructor<float>();
    using krlb::Ctor;
    bind<LuaAction, TimedAction>(root, "LuaAction")
        .constructor(krlb::overloads<Ctor<LuaAction, float, krlb::Function>,
                                     Ctor<LuaAction, float, krlb::Function, krlb::Table>>);
    bind<LuaAlphaAction, InterpAction>(root, "LuaAlphaAction")
        .constructor<float, krlb::Ref, krlb::Function>();
    bind<WorldSizeAction, InterpAction>(root, "WorldSizeAction").constructor(krlb::factory<&worldSize>);
    bindInterp<ZoomFactorAction, float>(root, "ZoomFactorAction");
    bindInterp<ZoomFactorOffsetAction, float>(root, "ZoomFactorOffsetAction");
    bind<UVAction, InterpAction>(root, "UVAction")
        .constructor<float, int>()
        .method<&UVAction::setScale>("setScale")
        .method<&UVAction::setLocation>("setLocation")
        .method<&UVAction::setRotation>("setRotation");
    bind<WaitFrameAction, Action>(root, "WaitFrameAction")
        .constructor(krlb::overloads<Ctor<WaitFrameAction>, Ctor<WaitFrameAction, int>>);
}

}  // namespace engine::lua
