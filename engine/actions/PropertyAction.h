#pragma once
// The base of the actions that tween one property of their target.
//
// `start` captures the property's current value; every update moves the property by the change of
// the curve value since the previous update rather than setting it, so tweens of the same property
// add up and changes that other code makes meanwhile stay in effect. The change is applied as
// (current - last) + value: a property that nobody else touched lands exactly on the curve value,
// and so exactly on the end value at the last update.
//
// The property is named by a small struct, most often a MemberProperty:
//
//   struct SomeProperty {
//       using Value = ...;
//       // False, leaving `value` alone, when the target is missing or has no such property.
//       [[nodiscard]] static bool read(const ActorBase* target, Value& value);
//       // Leaves a target without the property alone.
//       static void write(ActorBase* target, const Value& value);
//       // Optional: brings the curve value, the value written and an offset end into range.
//       [[nodiscard]] static Value limit(const Value& value);
//   };
//
// Without the property on the target the action only runs its clock. PropertyAction tweens to a
// given end value; PropertyOffsetAction (engine/actions/PropertyOffsetAction.h) tweens by an offset
// from the start value.

#include <type_traits>
#include <utility>

#include "engine/actions/InterpAction.h"
#include "engine/math/Color.h"

namespace engine {
class ActorBase;
}

namespace engine::actions {

// Color has no arithmetic of its own, so the step that needs it is spelled out for it.
namespace detail {
template <class T>
[[nodiscard]] T applyChange(const T& current, const T& last, const T& value) {
    return (current - last) + value;
}
[[nodiscard]] inline Color<float> applyChange(const Color<float>& current, const Color<float>& last,
                                              const Color<float>& value) {
    return {applyChange(current.r, last.r, value.r), applyChange(current.g, last.g, value.g),
            applyChange(current.b, last.b, value.b), applyChange(current.a, last.a, value.a)};
}
}  // namespace detail

// A property read and written through a getter and a setter of Owner: ActorBase, which every target
// is, or a class of actor that the target is checked against.
template <class Owner, auto Get, auto Set>
struct MemberProperty {
    using Value = std::remove_cvref_t<decltype((std::declval<const Owner&>().*Get)())>;

    [[nodiscard]] static bool read(const ActorBase* target, Value& value) {
        const Owner* const owner = ownerOf(target);
        if (owner == nullptr) {
            return false;
        }
        value = (owner->*Get)();
        return true;
    }

    static void write(ActorBase* target, const Value& value) {
        if (Owner* const owner = ownerOf(target)) {
            (owner->*Set)(value);
        }
    }

private:
    template <class Actor>
    [[nodiscard]] static auto* ownerOf(Actor* target) {
        if constexpr (std::is_same_v<Owner, ActorBase>) {
            return target;
        } else {
            return Owner::fast_cast(target);
        }
    }
};

template <class Property>
class PropertyAction : public InterpAction {
public:
    using Value = typename Property::Value;

    ~PropertyAction() override = default;

    void start() override {
        InterpAction::start();
        (void)captureTarget();
    }

    void update(float dt) override {
        InterpAction::update(dt);
        Value current{};
        if (Property::read(m_target, current)) {
            Property::write(m_target, advance(current));
        }
    }

    [[nodiscard]] const Value& getStartValue() const { return m_start; }
    [[nodiscard]] const Value& getEndValue() const { return m_end; }
    [[nodiscard]] const Value& getLastValue() const { return m_last; }

protected:
    PropertyAction(float duration, int curve, const Value& end) : InterpAction(duration, curve), m_end(end) {}

    [[nodiscard]] static Value limit(const Value& value) {
        if constexpr (requires { Property::limit(value); }) {
            return Property::limit(value);
        } else {
            return value;
        }
    }

    // Whether the target has the property, which then is the start and last value.
    [[nodiscard]] bool captureTarget() {
        Value current{};
        if (!Property::read(m_target, current)) {
            return false;
        }
        m_start = current;
        m_last = current;
        return true;
    }

    // The property's next value, from the value it has now.
    [[nodiscard]] Value advance(const Value& current) {
        const Value value = limit(interpolate(m_start, m_end));
        const Value next = limit(detail::applyChange(current, m_last, value));
        m_last = value;
        return next;
    }

    Value m_start{};
    Value m_end{};
    Value m_last{};
};

}  // namespace engine::actions
