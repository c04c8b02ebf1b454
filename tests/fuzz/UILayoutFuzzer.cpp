// UI layout files: whatever the bytes, the parser refuses them or gives a layout whose controls
// carry at most the one sub-description their type reads, and spawning that layout under a plain
// actor (no asset database mounted, so no texture or nested layout is found) builds and drops its
// widgets without fault.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/scene/ActorBase.h"
#include "engine/ui/UILayoutResource.h"
#include "engine/ui/UILayoutResourceInstance.h"
#include "engine/ui/UILayoutResourceJsonParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::shared_ptr<engine::UILayoutResource> layout =
        engine::UILayoutResourceJsonParser::parseBytes(nullptr, bytes, "fuzz://layout.json");
    if (!layout) {
        return 0;
    }
    for (const auto& control : layout->getControls()) {
        const int subs = (control->text ? 1 : 0) + (control->progress_bar ? 1 : 0) +
                         (control->scroll_view ? 1 : 0) + (control->scroll_bar ? 1 : 0) +
                         (control->layout_control ? 1 : 0) + (control->stretch_window ? 1 : 0);
        if (subs > 1 || (control->text && !control->text->options.font_color)) {
            __builtin_trap();
        }
    }
    engine::UILayoutResourceInstance instance(nullptr, layout);
    auto owner = std::make_unique<engine::ActorBase>();
    engine::UILayoutResourceInstance::WidgetMap names;
    engine::UILayoutResourceInstance::WidgetMap auxiliary;
    if (!instance.spawnAll(owner.get(), &names, &auxiliary)) {
        __builtin_trap();
    }
    engine::ActorBase::deleteWithSubtree(std::move(owner));
    return 0;
}
