#pragma once
// The base of the actions that tween one property of their target.
//
// `start` captures the property's current value; every update moves the property by the change of
// the curve value since the previous update rather than setting it, so tweens of the same property
// add up and changes that other code makes meanwhile stay in effect. The change is applied as
// (current - last) + value: a property that nobody else touched lands exactly on the curve value,
// and so exactly on the end value at the last update.

#include "engine/actions/InterpAction.h"

namespace engine::actions {

template <class T>
class PropertyAction : public InterpAction {
public:
    ~PropertyAction() override = default;

    [[nodiscard]] const T& getStartValue() const { return m_start; }
    [[nodiscard]] const T& getEndValue() const { return m_end; }
    [[nodiscard]] const T& getLastValue() const { return m_last; }

protected:
    PropertyAction(float duration, int curve, const T& end) : InterpAction(duration, curve), m_end(end) {}

    void capture(const T& current) {
        m_start = current;
        m_last = current;
    }

    // The property's next value, from the value it has now.
    [[nodiscard]] T advance(const T& current) {
        const T value = interpolate(m_start, m_end);
        const T next = (current - m_last) + value;
        m_last = value;
        return next;
    }

    T m_start{};
    T m_end{};
    T m_last{};
};

}  // namespace engine::actions
