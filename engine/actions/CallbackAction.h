#pragma once
// Names kept in the class tree for scripts that test for them; they add no behaviour to the timed
// action.

#include "engine/actions/TimedAction.h"

namespace engine::actions {

class CallbackAction : public TimedAction {
    KR_CLASS(CallbackAction, TimedAction)

    explicit CallbackAction(float duration) : TimedAction(duration) {}
    ~CallbackAction() override;
};

class VoidCallbackAction : public TimedAction {
    KR_CLASS(VoidCallbackAction, TimedAction)

    explicit VoidCallbackAction(float duration) : TimedAction(duration) {}
    ~VoidCallbackAction() override;
};

}  // namespace engine::actions
