#pragma once
// The base of the actions that tween one property of their target by an offset from the value it has
// when the action starts (PropertyAction, which this builds on, describes the property).

#include "engine/actions/PropertyAction.h"
#include "engine/math/Color.h"
#include "engine/math/ColorOffset.h"

namespace engine::actions {

// Color has no arithmetic of its own, so the offset is spelled out for it.
namespace detail {
template <class T, class Offset>
[[nodiscard]] T offsetBy(const T& start, const Offset& offset) {
    return start + offset;
}
[[nodiscard]] inline Color<float> offsetBy(const Color<float>& start, const ColorOffset<float>& offset) {
    return {start.r + offset.r, start.g + offset.g, start.b + offset.b, start.a + offset.a};
}
}  // namespace detail

template <class Property, class Offset = typename Property::Value>
class PropertyOffsetAction : public PropertyAction<Property> {
public:
    ~PropertyOffsetAction() override = default;

    // Past PropertyAction::start, whose capture this one makes itself to set the end from the start.
    void start() override {
        InterpAction::start();  // NOLINT(bugprone-parent-virtual-call)
        if (this->captureTarget()) {
            this->m_end = this->limit(detail::offsetBy(this->m_start, m_offset));
        }
    }

    [[nodiscard]] const Offset& getOffset() const { return m_offset; }

protected:
    PropertyOffsetAction(float duration, int curve, const Offset& offset)
        : PropertyAction<Property>(duration, curve, typename Property::Value()), m_offset(offset) {}

private:
    Offset m_offset;
};

}  // namespace engine::actions
