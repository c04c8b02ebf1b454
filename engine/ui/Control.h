#pragma once
// The window that can be enabled and disabled, the base of every widget kind. Disabling a control
// stops it from taking new touches (it still sees the rest of a touch it holds); scripts are told of
// both changes through the slots on_enable and on_disable, called with the control.

#include "engine/scene/Window.h"

namespace engine {

class Control : public Window {
    KR_CLASS(Control, Window)

    Control();
    ~Control() override;

    // The window's, then enabled.
    void initialize() override;

    // Sets receive_input and calls on_enable.
    virtual void onEnabled();
    // Clears receive_input and calls on_disable.
    virtual void onDisabled();

    // A change calls onEnabled or onDisabled; the value it already has changes nothing.
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const { return m_enabled; }

    void setOnEnable(krlb::Ref function) { m_on_enable = std::move(function); }
    [[nodiscard]] const krlb::Ref& getOnEnable() const { return m_on_enable; }
    void setOnDisable(krlb::Ref function) { m_on_disable = std::move(function); }
    [[nodiscard]] const krlb::Ref& getOnDisable() const { return m_on_disable; }

private:
    bool m_enabled = true;
    krlb::Ref m_on_enable;
    krlb::Ref m_on_disable;
};

}  // namespace engine
