#pragma once
// The debug-marker functions the renderers call for their debug-label commands, in the form of the
// EXT_debug_marker extension: a length of 0 means the label ends with a zero byte. The device
// information keeps one under "opengl.debug_label_api" when the extension is there; a
// default-constructed record does nothing.

#include <cstdint>

namespace engine {

struct RendererDebugLabelAPI {
    using PushGroupMarker = void (*)(std::int32_t length, const char* label);
    using PopGroupMarker = void (*)();
    using InsertEventMarker = void (*)(std::int32_t length, const char* label);

    PushGroupMarker push_group_marker = [](std::int32_t /*length*/, const char* /*label*/) {};
    PopGroupMarker pop_group_marker = [] {};
    InsertEventMarker insert_event_marker = [](std::int32_t /*length*/, const char* /*label*/) {};
};

}  // namespace engine
