#include "engine/renderer/SharedCommandExecutor.h"

#include "engine/core/dbg/Print.h"
#include "engine/resources/iPhoneDeviceInfo.h"

namespace engine::renderer::detail {

SharedCommandSettings readSharedCommandSettings() {
    const DeviceInfo& device = iPhoneDeviceInfo::instance();
    SharedCommandSettings settings;
    settings.default_framebuffer =
        static_cast<std::uint32_t>(device.getInt("opengl.default_framebuffer_id").value_or(0));
    settings.may_modify_state_outside_render_loop =
        device.getBool("platform.may_modify_opengl_state_outside_renderloop").value_or(false);
    if (const auto labels = device.get<RendererDebugLabelAPI>("opengl.debug_label_api")) {
        // A record with holes keeps the do-nothing functions there.
        const RendererDebugLabelAPI none;
        settings.debug_labels.push_group_marker =
            labels->push_group_marker ? labels->push_group_marker : none.push_group_marker;
        settings.debug_labels.pop_group_marker =
            labels->pop_group_marker ? labels->pop_group_marker : none.pop_group_marker;
        settings.debug_labels.insert_event_marker =
            labels->insert_event_marker ? labels->insert_event_marker : none.insert_event_marker;
    }
    return settings;
}

void warnOutOfTable(const char* owner, std::uint16_t opcode, const char* what, std::uint32_t value) {
    dbg::print("%s - WARNING - op %u: %s %u is outside its table; skipped", owner,
               static_cast<unsigned>(opcode), what, value);
}

void warnUnendedLabel(const char* owner, std::uint16_t opcode) {
    dbg::print("%s - WARNING - op %u: the label has no end; skipped", owner, static_cast<unsigned>(opcode));
}

void warnMalformedHeader(const char* owner, std::uint32_t offset, std::uint32_t size,
                         std::uint32_t remaining) {
    dbg::print(
        "%s - WARNING - command at byte %u has size %u with %u bytes left; the rest of the batch is "
        "skipped",
        owner, offset, size, remaining);
}

}  // namespace engine::renderer::detail
