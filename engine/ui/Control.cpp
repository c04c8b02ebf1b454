#include "engine/ui/Control.h"

#include "engine/scene/ScriptHook.h"

KR_CLASS_IMPL(engine::Control, engine::Window, "engine::Control")

namespace engine {

Control::Control() = default;
Control::~Control() = default;

void Control::initialize() {
    Window::initialize();
    m_enabled = true;
}

void Control::setEnabled(bool enabled) {
    if (enabled == m_enabled) {
        return;
    }
    m_enabled = enabled;
    if (enabled) {
        onEnabled();
    } else {
        onDisabled();
    }
}

void Control::onEnabled() {
    setReceiveInput(true);
    callScriptSlot(m_on_enable, this);
}

void Control::onDisabled() {
    setReceiveInput(false);
    callScriptSlot(m_on_disable, this);
}

}  // namespace engine
