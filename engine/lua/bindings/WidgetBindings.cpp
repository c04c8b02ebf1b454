/*
 * Exposes windows, controls, anchor actions and spawned layouts to Lua. Structured values cross as
 * new tables: anchorTable and stretchOptionsOf write them, and setAnchor and setStretchOptions
 * read them through a TableReader into a default-built record that replaces the window's. Event
 * slots instead keep the script's own value as a reference and hand the same value back. Layout
 * spawns fill two name maps, which spawnTable merges into one table of windows. The bind functions
 * only register these adapters, so the adapters run when a script reads, assigns or calls.
 */
#include "engine/lua/bindings/WidgetBindings.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/actions/ChangeAnchorAction.h"
#include "engine/actions/InterpAction.h"
#include "engine/actions/MoveAnchorAction.h"
#include "engine/actions/MoveAnchorOffsetAction.h"
#include "engine/lua/bindings/TableReader.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/Camera.h"
#include "engine/scene/RootWindow.h"
#include "engine/scene/Window.h"
#include "engine/scene/WindowAnchor.h"
#include "engine/ui/Button.h"
#include "engine/ui/Control.h"
#include "engine/ui/Label.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/ScrollbarHandle.h"
#include "engine/ui/StretchWindow.h"
#include "engine/ui/UIDescription.h"
#include "engine/ui/UILayoutResourceInstance.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

using namespace engine::actions;
using V3f = Vector3<float>;
using V2f = Vector2<float>;
using UILayout::UIDescription;

// The slots hold whatever the script assigned; a copy of the reference pushes that value (nil for a
// slot never assigned).
template <class T, const krlb::Ref& (T::*Get)() const>
krlb::Ref slotOf(const T& widget) {
    // The getter is a template argument, so each slot gets a distinct plain function that can
    // itself be named in a property binding.
    return (widget.*Get)();
}

std::uint32_t anchorValue(double number) {
    return krlb::fromNumber<std::uint32_t>(number);
}

// Fields of the wrong kind are passed over, so a table that names only some of them leaves the rest
// at the default anchor, not at the window's current one.
void setAnchor(lua_State* L, Window& window, const krlb::Table& /*table*/) {
    // Slot 2 holds the assigned value, behind the window in slot 1; the unnamed table parameter is
    // not read.
    const TableReader table(L, 2);
    WindowAnchor anchor;
    // For each part a usable named field wins over the position: {5, 6, local_anchor = 2} gives
    // local 2 from the name and owner 6 from element 2. A named field of the wrong kind also falls
    // back to the position, since numberOf answers nothing for it.
    if (auto v = table.numberOf("local_anchor")) {
        anchor.local_anchor = anchorValue(*v);
    } else if (auto e = table.numberAt(1)) {
        anchor.local_anchor = anchorValue(*e);
    }
    if (auto v = table.numberOf("owner_anchor")) {
        anchor.owner_anchor = anchorValue(*v);
    } else if (auto e = table.numberAt(2)) {
        anchor.owner_anchor = anchorValue(*e);
    }
    // The third position takes the offset, which must be exactly a V3f; a plain nested table is
    // not accepted and keeps the default.
    if (auto v = table.exactlyOf<V3f>("offset")) {
        anchor.offset = *v;
    } else if (auto e = table.exactlyAt<V3f>(3)) {
        anchor.offset = *e;
    }
    window.setAnchor(anchor);
}

// Shared by windows and layout descriptions, so both show an anchor under the same three names
// that setAnchor reads; a table read from either can be assigned to a window.
krlb::Ref anchorTable(lua_State* L, const WindowAnchor& anchor) {
    krlb::Ref table = newRecordTable(L, 3);
    table.set("local_anchor", static_cast<double>(anchor.local_anchor));
    table.set("owner_anchor", static_cast<double>(anchor.owner_anchor));
    table.set("offset", anchor.offset);
    return table;
}

// A new table each read: changing it does not move the window.
krlb::Ref anchorOf(lua_State* L, const Window& window) {
    return anchorTable(L, window.getAnchor());
}

// Control has no constructor of its own; its class table would otherwise answer calls with the
// window's.
std::unique_ptr<Control> noControl(lua_State* L) {
    krlb::raise(L, "Control cannot be made: make one of its kinds (Button, ScrollView, ...)");
    return nullptr;
}

// The label keeps whatever bytes it was given; scripts read its text as far as its first NUL.
std::string labelText(const Label& label) {
    // Going through c_str is what cuts the text: the bytes ab, NUL, cd come back as ab, though the
    // label still holds all five.
    return label.getText().c_str();
}

// The handle's own class is not bound: it reaches scripts as the control it is.
Control* handleOf(const Scrollbar& bar) {
    return bar.getHandle();
}

// Form without a flag: it asks for the relayout, so only scripts that pass false go without it.
void setVerticalPercent(ScrollView& view, float percent) {
    view.setVerticalScrollPercent(percent, true);
}
void setVerticalPercentRelayout(ScrollView& view, float percent, bool relayout) {
    view.setVerticalScrollPercent(percent, relayout);
}
void setHorizontalPercent(ScrollView& view, float percent) {
    view.setHorizontalScrollPercent(percent, true);
}
void setHorizontalPercentRelayout(ScrollView& view, float percent, bool relayout) {
    view.setHorizontalScrollPercent(percent, relayout);
}

// There are two factories because the action is constructed with or without an offset; leaving the
// offset out is not the same call as passing a zero vector.
std::unique_ptr<ChangeAnchorAction> changeAnchor(float duration, int curve, std::uint32_t localAnchor,
                                                 std::uint32_t ownerAnchor) {
    return std::make_unique<ChangeAnchorAction>(duration, curve, localAnchor, ownerAnchor);
}
std::unique_ptr<ChangeAnchorAction> changeAnchorAndOffset(float duration, int curve,
                                                          std::uint32_t localAnchor,
                                                          std::uint32_t ownerAnchor, const V3f& offset) {
    return std::make_unique<ChangeAnchorAction>(duration, curve, localAnchor, ownerAnchor, offset);
}

void bindWindow(lua_State* L) {
    // The on_ slots return what the script assigned, while the anchor goes through the table
    // adapters: writing window.anchor.offset changes a temporary table, so a script must assign a
    // whole anchor. The drag constants sit on the class itself, as Window.DragByOffset.
    krlb::ClassBinder<Window>(L, "Window")
        .constructor<>()
        .property<&anchorOf, &setAnchor>("anchor")
        .property<&slotOf<Window, &Window::getOnEnter>, &Window::setOnEnter>("on_enter")
        .property<&slotOf<Window, &Window::getOnHover>, &Window::setOnHover>("on_hover")
        .property<&slotOf<Window, &Window::getOnExit>, &Window::setOnExit>("on_exit")
        .property<&slotOf<Window, &Window::getOnRelease>, &Window::setOnRelease>("on_release")
        .property<&slotOf<Window, &Window::getOnDrag>, &Window::setOnDrag>("on_drag")
        .property<&slotOf<Window, &Window::getOnDragEnd>, &Window::setOnDragEnd>("on_drag_end")
        .property<&Window::isDraggable, &Window::setDraggable>("draggable")
        .property<&Window::getDragBehavior, &Window::setDragBehavior>("drag_behavior")
        .property<&Window::getReceiveInput, &Window::setReceiveInput>("receive_input")
        .property<&Window::getBlocksInputToChildren, &Window::setBlocksInputToChildren>(
            "blocks_input_to_children")
        .method<&Window::getRootWindow>("getRootWindow")
        .constant("DragSnapToLocation", Window::DragSnapToLocation)
        .constant("DragByOffset", Window::DragByOffset)
        .constant("DragXAxisOnly", Window::DragXAxisOnly)
        .constant("DragYAxisOnly", Window::DragYAxisOnly)
        .constant("DragLeftDiagonalOnly", Window::DragLeftDiagonalOnly)
        .constant("DragRightDiagonalOnly", Window::DragRightDiagonalOnly);
}

// Each action names InterpAction as its base class. The two move actions have one constructor
// form; ChangeAnchorAction has two, picked by whether an offset follows the owner anchor.
void bindAnchorActions(lua_State* L) {
    const krlb::Scope root(krlb::globals(L));
    krlb::defineClass<MoveAnchorAction, InterpAction>(root, "MoveAnchorAction")
        .constructor<float, int, const V3f&>();
    krlb::defineClass<MoveAnchorOffsetAction, InterpAction>(root, "MoveAnchorOffsetAction")
        .constructor<float, int, const V3f&>();
    using krlb::Factory;
    krlb::defineClass<ChangeAnchorAction, InterpAction>(root, "ChangeAnchorAction")
        .constructor(krlb::overloads<Factory<&changeAnchor>, Factory<&changeAnchorAndOffset>>);
}

void bindControls(lua_State* L) {
    krlb::ClassBinder<RootWindow>(L, "RootWindow")
        .constructor<>()
        .property<&RootWindow::getCamera, &RootWindow::setCamera>("camera")
        .property<&RootWindow::getAllowsAllMouseEvents, &RootWindow::setAllowsAllMouseEvents>(
            "allows_all_mouse_events");
    // Control is given the raising constructor while the kinds bound below have their own, so only
    // the general class refuses to be called.
    krlb::ClassBinder<Control>(L, "Control")
        .constructor(krlb::factory<&noControl>)
        .property<&Control::isEnabled, &Control::setEnabled>("enabled")
        .property<&slotOf<Control, &Control::getOnEnable>, &Control::setOnEnable>("on_enable")
        .property<&slotOf<Control, &Control::getOnDisable>, &Control::setOnDisable>("on_disable");
    krlb::ClassBinder<Label>(L, "Label")
        .constructor<>()
        .property<&Label::getFormat, &Label::setFormat>("format")
        .property<&labelText, &Label::setText>("text");
    krlb::ClassBinder<Button>(L, "Button").constructor<>();
    using krlb::Fn;
    // Each percent setter has two forms under one name, chosen by whether a relayout flag follows
    // the percent. The content view can be read but not replaced.
    krlb::ClassBinder<ScrollView>(L, "ScrollView")
        .constructor<>()
        .readOnly<&ScrollView::getContentView>("content_view")
        .property<&ScrollView::getContentSize, &ScrollView::setContentSize>("content_size")
        .property<&ScrollView::getAllowsHorizontalMovement, &ScrollView::setAllowsHorizontalMovement>(
            "allows_horizontal_movement")
        .property<&ScrollView::getAllowsVerticalMovement, &ScrollView::setAllowsVerticalMovement>(
            "allows_vertical_movement")
        .property<&ScrollView::getVerticalScrollbar, &ScrollView::setVerticalScrollbar>("vertical_scrollbar")
        .property<&ScrollView::getHorizontalScrollbar, &ScrollView::setHorizontalScrollbar>(
            "horizontal_scrollbar")
        .property<&ScrollView::getBackgroundColor, &ScrollView::setBackgroundColor>("background_color")
        .method<&ScrollView::getVerticalScrollPercent>("getVerticalScrollPercent")
        .method<&ScrollView::getHorizontalScrollPercent>("getHorizontalScrollPercent")
        .method("setVerticalScrollPercent",
                krlb::overloads<Fn<&setVerticalPercent>, Fn<&setVerticalPercentRelayout>>)
        .method("setHorizontalScrollPercent",
                krlb::overloads<Fn<&setHorizontalPercent>, Fn<&setHorizontalPercentRelayout>>);
    krlb::ClassBinder<Scrollbar>(L, "Scrollbar")
        .constructor<>()
        .readOnly<&handleOf>("handle")
        .property<&Scrollbar::getHandleInset, &Scrollbar::setHandleInset>("handle_inset");
    krlb::ClassBinder<ProgressBar>(L, "ProgressBar")
        .constructor<>()
        .property<&ProgressBar::getProgress, &ProgressBar::setProgress>("progress")
        .method<&ProgressBar::getProgressWindow>("getProgressWindow");
}

// Each read is a new copy: changing it changes neither the description nor another read.
V3f descriptionLocation(const UIDescription& description) {
    return description.position;
}
V3f descriptionWorldLocation(const UIDescription& description) {
    return description.world_position;
}
V2f descriptionSize(const UIDescription& description) {
    return description.size;
}
krlb::Ref descriptionAnchor(lua_State* L, const UIDescription& description) {
    return anchorTable(L, description.anchor);
}

// The windows a spawn made by name, those of the second map last so that they win a shared name.
// The windows are the tree's: the table only refers to them.
krlb::Ref spawnTable(lua_State* L, const UILayoutResourceInstance::WidgetMap& auxiliary,
                     const UILayoutResourceInstance::WidgetMap& names) {
    // The sum is an upper bound, since a name found in both maps takes one key: sizes 3 and 2 with
    // one shared name reserve 5 and fill 4.
    krlb::Ref table = newRecordTable(L, static_cast<int>(auxiliary.size() + names.size()));
    // The list holds pointers so that the maps are not copied. Its order decides who wins: a later
    // set overwrites the same key.
    for (const auto* map : {&auxiliary, &names}) {
        for (const auto& [name, window] : *map) {
            table.set(name.c_str(), window);
        }
    }
    return table;
}

krlb::Ref spawnAll(lua_State* L, UILayoutResourceInstance& layout, ActorBase& parent) {
    UILayoutResourceInstance::WidgetMap names;
    UILayoutResourceInstance::WidgetMap auxiliary;
    (void)layout.spawnAll(&parent, &names, &auxiliary);
    // The order here is the reverse of the layout call above, which takes names first. Both maps
    // have the same type, so the compiler would not notice a swap, and a swap would let auxiliary
    // windows win shared names.
    return spawnTable(L, auxiliary, names);
}

// Works as spawnAll does, with the layer's name passed on; the result is a table even when the
// layout names no windows, so scripts can loop over it without a nil test.
krlb::Ref spawnLayer(lua_State* L, UILayoutResourceInstance& layout, ActorBase& parent,
                     const std::string& layer) {
    UILayoutResourceInstance::WidgetMap names;
    UILayoutResourceInstance::WidgetMap auxiliary;
    (void)layout.spawnLayer(&parent, layer, &names, &auxiliary);
    return spawnTable(L, auxiliary, names);
}

// A copy of the dummy, owned by the script: a description inside the instance would outlive it in a
// script that keeps the description alone. Its properties are read-only either way.
std::unique_ptr<UIDescription> dummyOf(UILayoutResourceInstance& layout, const std::string& name) {
    const UIDescription* const dummy = layout.getDummy(name);
    // A null answer from the layout is passed on as null and never dereferenced.
    return dummy != nullptr ? std::make_unique<UIDescription>(*dummy) : nullptr;
}

// A field set to 1 is no boolean, so boolean answers the fallback, here the field's current value;
// an absent field reaches the same value through value_or.
void readBoolean(const TableReader& table, const char* name, bool& field) {
    field = table.boolean(name, field).value_or(field);
}
// A numeric string is accepted too: "12" sets 12, while "wide" leaves the field alone.
void readNumber(const TableReader& table, const char* name, float& field) {
    if (const auto value = table.numberOf(name)) {
        field = krlb::fromNumber<float>(*value);
    }
}

// Every field starts from the defaults, not from the window's current options, so a table that
// leaves a field out sets it back to its default.
void setStretchOptions(lua_State* L, StretchWindow& window, const krlb::Table& /*table*/) {
    const TableReader table(L, 2);
    StretchWindow::Options options;
    // The default serves both as the answer for a value of another class and, through value_or,
    // for an absent field.
    options.window_size = table.exactly("window_size", options.window_size).value_or(options.window_size);
    options.nominal_texture_size = table.exactly("nominal_texture_size", options.nominal_texture_size)
                                       .value_or(options.nominal_texture_size);
    readNumber(table, "left_width", options.left_width);
    readNumber(table, "mid_width", options.mid_width);
    readNumber(table, "right_width", options.right_width);
    readNumber(table, "top_height", options.top_height);
    readNumber(table, "mid_height", options.mid_height);
    readNumber(table, "bottom_height", options.bottom_height);
    readBoolean(table, "fill_center", options.fill_center);
    readBoolean(table, "horizontal_only", options.horizontal_only);
    readBoolean(table, "suppress_warnings", options.suppress_warnings);
    readBoolean(table, "auto_tile_edges", options.auto_tile_edges);
    window.setOptions(options);
}

krlb::Ref stretchOptionsOf(lua_State* L, const StretchWindow& window) {
    const StretchWindow::Options& options = window.getOptions();
    // Twelve presizes the table for the twelve fields set below. They are the same names that
    // setStretchOptions reads, so a script can read the table, change one field and assign it back
    // without resetting the rest; a new option needs a line in both functions.
    krlb::Ref table = newRecordTable(L, 12);
    table.set("nominal_texture_size", options.nominal_texture_size);
    table.set("window_size", options.window_size);
    table.set("left_width", options.left_width);
    table.set("mid_width", options.mid_width);
    table.set("right_width", options.right_width);
    table.set("top_height", options.top_height);
    table.set("mid_height", options.mid_height);
    table.set("bottom_height", options.bottom_height);
    table.set("fill_center", options.fill_center);
    table.set("horizontal_only", options.horizontal_only);
    table.set("suppress_warnings", options.suppress_warnings);
    table.set("auto_tile_edges", options.auto_tile_edges);
    return table;
}

void bindLayouts(lua_State* L) {
    krlb::defineClass<UIDescription>(krlb::Scope(krlb::globals(L)), "UIDescription")
        .readOnly<&descriptionLocation>("location")
        .readOnly<&descriptionWorldLocation>("world_location")
        .readOnly<&descriptionSize>("size")
        .readOnly<&descriptionAnchor>("anchor");
    krlb::ClassBinder<UILayoutResourceInstance>(L, "UILayoutResource")
        .method<&spawnAll>("spawnAll")
        .method<&spawnLayer>("spawnLayer")
        .method<&dummyOf>("getDummy");
    // The options property exchanges whole tables, so window.options.left_width = 4 changes only
    // the table just read.
    krlb::ClassBinder<StretchWindow>(L, "StretchWindow")
        .constructor<>()
        .property<&stretchOptionsOf, &setStretchOptions>("options");
}

void bindAnchorTable(lua_State* L) {
    const krlb::Scope anchors(krlb::Scope(krlb::globals(L)), "Anchor");
    // One row per anchor, so that its two names cannot get different values.
    struct Named {
        const char* long_name;
        const char* short_name;
        Anchor value;
    };
    static constexpr Named kAnchors[] = {
        {"Anchor_TL", "TL", Anchor_TL}, {"Anchor_L", "L", Anchor_L},
        {"Anchor_BL", "BL", Anchor_BL}, {"Anchor_T", "T", Anchor_T},
        {"Anchor_C", "C", Anchor_C},    {"Anchor_B", "B", Anchor_B},
        {"Anchor_TR", "TR", Anchor_TR}, {"Anchor_R", "R", Anchor_R},
        {"Anchor_BR", "BR", Anchor_BR}, {"Anchor_Unknown", "Unknown", Anchor_Unknown},
    };
    // Each value is set twice: Anchor.Anchor_TL and Anchor.TL are equal, and a further anchor
    // needs only one more row.
    for (const Named& named : kAnchors) {
        anchors.constant(named.long_name, named.value);
        anchors.constant(named.short_name, named.value);
    }
}

}  // namespace

// Without a state there is nothing to define, so a null one returns before the first bind function
// uses it.
void registerWidgetBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    bindWindow(L);
    bindAnchorActions(L);
    bindControls(L);
    bindAnchorTable(L);
    bindLayouts(L);
}

}  // namespace engine::lua
