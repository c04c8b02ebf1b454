#pragma once
// One control of a UI layout as the layout file describes it, and the one sub-description its type
// calls for. Records are shared through reference-counted pointers: copying a description copies its
// values and shares its sub-description.
//
// The type says what spawning builds (engine/ui/UILayoutResourceInstance.h): 1 and 9 a window, 3 a
// button, 4 a progress bar, 5 a text, 6 a scroll view, 7 a scrollbar of a named scroll view, 8 a
// window holding a nested layout, 10 the content window of a named scroll view (no new widget), 13 a
// stretch window; any other type nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/scene/WindowAnchor.h"
#include "engine/ui/LayoutControlDescription.h"
#include "engine/ui/ProgressBarDescription.h"
#include "engine/ui/ScrollBarDescription.h"
#include "engine/ui/ScrollViewDescription.h"
#include "engine/ui/StretchWindowDescription.h"
#include "engine/ui/TextDescription.h"

namespace engine::UILayout {

struct UIDescription {
    enum Type : int {
        WindowType = 1,
        ButtonType = 3,
        ProgressBarType = 4,
        TextType = 5,
        ScrollViewType = 6,
        ScrollbarType = 7,
        LayoutControlType = 8,
        PlainWindowType = 9,
        ScrollContentType = 10,
        StretchWindowType = 13
    };

    // Background sizing against the parent given to the spawn call.
    enum BackgroundType : int {
        BackgroundNone = 0,
        BackgroundFill = 1,
        BackgroundWidth = 2,
        BackgroundHeight = 3,
        BackgroundTopHalf = 4,
        BackgroundBottomHalf = 5
    };

    std::string name;
    int type = 0;
    std::string layer;
    // Becomes the widget's label instead of the name when not empty.
    std::string label;
    // An earlier control to attach to.
    std::string owner;
    std::string texture_path;
    Vector3<float> position;
    // Never read from files; scripts may set it.
    Vector3<float> world_position;
    int background_type = BackgroundNone;
    // Kept as data, never spawned.
    bool is_dummy = false;
    // Whether the texture (for a text, the text) is applied.
    bool apply_texture = true;
    bool hide_on_start = false;
    // Degrees.
    Vector3<float> rotation;
    Vector3<float> scale;
    bool hidden = false;
    bool hidden_recursive = false;
    Color<float> color{0.0F, 0.0F, 0.0F, 0.0F};
    bool force_color = false;
    Vector2<float> size;
    WindowAnchor anchor{Anchor_TL, Anchor_TL, {}};
    bool receives_input = false;
    bool blocks_input = false;
    bool is_draggable = false;
    std::int32_t drag_behavior = 0;
    // Kept only; spawning does not apply it.
    bool enabled = false;

    std::shared_ptr<TextDescription> text;
    std::shared_ptr<ProgressBarDescription> progress_bar;
    std::shared_ptr<ScrollViewDescription> scroll_view;
    std::shared_ptr<ScrollBarDescription> scroll_bar;
    std::shared_ptr<LayoutControlDescription> layout_control;
    std::shared_ptr<StretchWindowDescription> stretch_window;
};

}  // namespace engine::UILayout
