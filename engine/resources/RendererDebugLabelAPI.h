#pragma once
// The entry points a renderer labels its command stream with, as the EXT_debug_marker extension
// gives them: push and pop a named group, insert a single event. A length of 0 means the text ends at
// its first zero byte.

namespace engine {

struct RendererDebugLabelAPI {
    using PushGroupMarker = void (*)(int length, const char* marker);
    using PopGroupMarker = void (*)();
    using InsertEventMarker = void (*)(int length, const char* marker);

    // Labels that go nowhere, for a context without the extension.
    constexpr RendererDebugLabelAPI()
        : push_group_marker(&ignoreMarker),
          pop_group_marker(&ignorePop),
          insert_event_marker(&ignoreMarker) {}
    constexpr RendererDebugLabelAPI(PushGroupMarker push, PopGroupMarker pop, InsertEventMarker insert)
        : push_group_marker(push), pop_group_marker(pop), insert_event_marker(insert) {}

    PushGroupMarker push_group_marker;
    PopGroupMarker pop_group_marker;
    InsertEventMarker insert_event_marker;

private:
    static void ignoreMarker(int /*length*/, const char* /*marker*/) {}
    static void ignorePop() {}
};

}  // namespace engine
