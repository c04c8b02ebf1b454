/*
 * Turns the bytes of a layout file into a UILayoutResource, or into null when the file is refused.
 * parse reads the file and hands its bytes to parseBytes, which checks the root, creates the
 * layout and lets readSections fill it in the order layers, controls, points, strings, animations.
 * The small read helpers tolerate a wrong value inside an entry, while an entry that is no object
 * sends false back up to parseBytes. The layout is filled in place, so on false parseBytes drops
 * the partly filled one instead of returning it.
 */
#include "engine/ui/UILayoutResourceJsonParser.h"

#include <cmath>
#include <limits>

#include <json/value.h>

#include "engine/core/dbg/Print.h"
#include "engine/files/File.h"
#include "engine/files/FileSystem.h"
#include "engine/resources/ResourceJson.h"
#include "engine/ui/UILayoutResource.h"

namespace engine {

namespace {

using UILayout::AnimationDescription;
using UILayout::AnimationFrameDescription;
using UILayout::ControlAnimationDescription;
using UILayout::LayerDescription;
using UILayout::UIDescription;

// The readers take an object and set the field by the rule of its kind; each leaves the field as it
// was when the value has the wrong kind.

const Json::Value* member(const Json::Value& object, const char* key) {
    // find returns a null pointer for an absent key, which lets callers tell "absent" from an
    // explicit JSON null. JsonCpp accepts only an object or null value here, so callers must check
    // the kind of `object` first.
    return object.find(key, key + std::char_traits<char>::length(key));
}

// Three outcomes: an absent key empties the field, a string replaces it, and any other kind, JSON
// null included, leaves it alone.
void readString(const Json::Value& object, const char* key, std::string& field) {
    const Json::Value* const value = member(object, key);
    if (value == nullptr) {
        field.clear();
    } else if (value->isString()) {
        field = value->asString();
    }
}

void readInt(const Json::Value& object, const char* key, int& field) {
    const Json::Value* const value = member(object, key);
    if (value == nullptr) {
        field = 0;
        return;
    }
    // The value goes into a local first, so the field changes only when jsonInt reports success.
    int read = 0;
    if (detail::jsonInt(*value, read)) {
        field = read;
    }
}

void readUnsigned(const Json::Value& object, const char* key, std::uint32_t& field) {
    // The current value makes the round trip through int so that readInt can leave it as it was
    // when the JSON value has the wrong kind. A negative number wraps on the way back: -1 is
    // stored as 4294967295.
    int read = static_cast<int>(field);
    readInt(object, key, read);
    field = static_cast<std::uint32_t>(read);
}

// A double beyond float's range becomes an infinity rather than an undefined conversion.
float toFloat(double real) {
    // The limit is compared in double, before any narrowing. For example 1e39 gives infinity and
    // -1e39 negative infinity, while 0.5 goes to the plain cast below. A NaN fails the comparison
    // and is cast as NaN.
    if (std::fabs(real) > static_cast<double>(std::numeric_limits<float>::max())) {
        return real > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(real);
}

// Accepts booleans beside numbers, so true reads as 1 and false as 0. A string or null keeps the
// field, while an absent key sets it to 0.
void readNumber(const Json::Value& object, const char* key, float& field) {
    const Json::Value* const value = member(object, key);
    if (value == nullptr) {
        field = 0.0F;
    } else if (value->isBool()) {
        field = value->asBool() ? 1.0F : 0.0F;
    } else if (value->isNumeric()) {
        field = toFloat(value->asDouble());
    }
}

// Unlike the string and number readers, an absent key keeps the field, so the default comes from
// the constructor of the description. A number is not taken as a boolean: 1 leaves the field
// unchanged.
void readBool(const Json::Value& object, const char* key, bool& field) {
    const Json::Value* const value = member(object, key);
    if (value != nullptr && value->isBool()) {
        field = value->asBool();
    }
}

// The object of a vector or colour: null counts as one without members (every component 0), any
// other kind as none.
const Json::Value* composite(const Json::Value& object, const char* key) {
    // Static because its address is returned: callers read through the pointer after this function
    // has ended.
    static const Json::Value empty(Json::objectValue);
    const Json::Value* const value = member(object, key);
    if (value == nullptr) {
        return nullptr;
    }
    if (value->isNull()) {
        return &empty;
    }
    return value->isObject() ? value : nullptr;
}

// Either the whole vector is left alone or each component goes through readNumber. With a field of
// {1, 1}, an absent key keeps {1, 1}, {"x": 5} gives {5, 0}, null gives {0, 0}, and {"x": "a",
// "y": 2} gives {1, 2}.
void readVector(const Json::Value& object, const char* key, Vector2<float>& field) {
    if (const Json::Value* const value = composite(object, key)) {
        readNumber(*value, "x", field.x);
        readNumber(*value, "y", field.y);
    }
}

void readVector(const Json::Value& object, const char* key, Vector3<float>& field) {
    if (const Json::Value* const value = composite(object, key)) {
        readNumber(*value, "x", field.x);
        readNumber(*value, "y", field.y);
        readNumber(*value, "z", field.z);
    }
}

void readColor(const Json::Value& object, const char* key, Color<float>& field) {
    if (const Json::Value* const value = composite(object, key)) {
        readNumber(*value, "r", field.r);
        readNumber(*value, "g", field.g);
        readNumber(*value, "b", field.b);
        readNumber(*value, "a", field.a);
    }
}

void readProgressBar(const Json::Value& c, UIDescription& control) {
    auto bar = std::make_shared<UILayout::ProgressBarDescription>();
    readString(c, "Progress Bar Texture Path", bar->texture_path);
    readColor(c, "Progress Bar Color", bar->color);
    readNumber(c, "Progress Bar Progress", bar->progress);
    readBool(c, "Progress Bar Vertical", bar->vertical);
    readBool(c, "Progress Bar Force Color", bar->force_color);
    control.progress_bar = std::move(bar);
}

void readText(const Json::Value& c, UIDescription& control) {
    auto text = std::make_shared<UILayout::TextDescription>();
    Text::Options& o = text->options;
    readString(c, "Style", text->style);
    readString(c, "Text Key", text->text_key);
    readBool(c, "Use Custom", text->use_custom);
    readString(c, "Custom", text->custom);
    readInt(c, "Text Align", o.align);
    readNumber(c, "Text Height", o.height);
    readNumber(c, "Char Spacing", o.char_spacing);
    readNumber(c, "Line Spacing", o.line_spacing);
    readInt(c, "Tab Spacing", o.tab_spacing);
    readInt(c, "Wrapping", o.wrapping);
    readNumber(c, "Max Width", o.max_width);
    readInt(c, "Max Lines", o.max_lines);
    readNumber(c, "Outline Width", o.outline_width);
    readBool(c, "Atlas Texture", o.atlas_texture);
    // The local is assigned whatever the outcome, so an absent or mistyped key replaces the
    // constructed option with an empty string.
    std::string extra;
    readString(c, "Atlas Extra Chars", extra);
    o.atlas_extra_characters = extra;
    // Read by hand because the components are integers and readVector handles floats. The rule for
    // null differs too: without composite, null is not an object and keeps the constructed size.
    // Inside an object, a missing component still becomes 0.
    if (const Json::Value* const size = member(c, "Max Texture Size"); size != nullptr && size->isObject()) {
        readInt(*size, "x", o.max_texture_size.x);
        readInt(*size, "y", o.max_texture_size.y);
    }
    readNumber(c, "Text Size Texture", o.text_size_on_texture_percent);
    readBool(c, "Ok to split line", o.ok_to_split_line);
    readNumber(c, "Locale Scaling Limit", o.localization_scaling_limit);
    readBool(c, "Locale Scale Bottom", o.locale_scale_to_bottom);
    readBool(c, "Locale Scale Top", o.locale_scale_to_top);
    // Font and outline colours start from zeros and are assigned even when their key is absent, so
    // a text without "Font Color" gets four zero components, not the constructed colour. The
    // shadow colour further down is read straight into its field and does keep its constructed
    // value.
    Color<float> font{0.0F, 0.0F, 0.0F, 0.0F};
    readColor(c, "Font Color", font);
    o.font_color = font;
    Color<float> outline{0.0F, 0.0F, 0.0F, 0.0F};
    readColor(c, "Outline Color", outline);
    o.outline_color = outline;
    readBool(c, "Drop Shadow", text->effects.drop_shadow);
    readVector(c, "Shadow Offset", text->effects.shadow_offset);
    readColor(c, "Shadow Color", text->effects.shadow_color);
    control.text = std::move(text);
}

void readScrollView(const Json::Value& c, UIDescription& control) {
    auto view = std::make_shared<UILayout::ScrollViewDescription>();
    readColor(c, "Scroll Background Color", view->background_color);
    readVector(c, "Scroll Content Size", view->content_size);
    readBool(c, "Scroll Allow Horizontal Movement", view->allow_horizontal_movement);
    readBool(c, "Scroll Allow Vertical Movement", view->allow_vertical_movement);
    control.scroll_view = std::move(view);
}

void readScrollBar(const Json::Value& c, UIDescription& control) {
    auto bar = std::make_shared<UILayout::ScrollBarDescription>();
    readString(c, "Scrollbar View Name", bar->view_name);
    int direction = 0;
    readInt(c, "Scrollbar Type", direction);
    // Only the value 1 means vertical. An absent key, a value of the wrong kind, 0 and 2 all give
    // false.
    bar->vertical = direction == 1;
    readVector(c, "Scrollbar Inset", bar->inset);
    readString(c, "Scrollbar Handle Texture Path", bar->handle_texture_path);
    readVector(c, "Scrollbar Handle Size", bar->handle_size);
    control.scroll_bar = std::move(bar);
}

void readStretchWindow(const Json::Value& c, UIDescription& control) {
    auto stretch = std::make_shared<UILayout::StretchWindowDescription>();
    readVector(c, "Stretch Window Nominal Texture Size", stretch->nominal_texture_size);
    readNumber(c, "Stretch Window Left Width", stretch->left_width);
    readNumber(c, "Stretch Window Mid Width", stretch->mid_width);
    readNumber(c, "Stretch Window Right Width", stretch->right_width);
    readNumber(c, "Stretch Window Top Height", stretch->top_height);
    readNumber(c, "Stretch Window Mid Height", stretch->mid_height);
    readNumber(c, "Stretch Window Bottom Height", stretch->bottom_height);
    readBool(c, "Stretch Window Fill Center", stretch->fill_center);
    readBool(c, "Stretch Window Horizontal Only", stretch->horizontal_only);
    readBool(c, "Stretch Window Auto Tile Edges", stretch->auto_tile_edges);
    control.stretch_window = std::move(stretch);
}

// Builds one control: the common fields first, then the sub-description that "Type" selects. It
// cannot fail, since a bad value only leaves its field at a default, but `c` must already be known
// to be an object.
std::shared_ptr<UIDescription> readControl(const Json::Value& c) {
    auto control = std::make_shared<UIDescription>();
    UIDescription& d = *control;
    readString(c, "Name", d.name);
    readInt(c, "Type", d.type);
    readString(c, "Layer", d.layer);
    readString(c, "Label", d.label);
    readString(c, "Owner", d.owner);
    readString(c, "Texture Path", d.texture_path);
    readVector(c, "Position", d.position);
    readInt(c, "Background Type", d.background_type);
    readBool(c, "Is Dummy", d.is_dummy);
    const Json::Value* const apply = member(c, "Apply Texture");
    // True unless the file holds an explicit false: an absent key, null or the number 0 all give
    // true. readBool would fall back to the constructed value instead.
    d.apply_texture = apply == nullptr || !apply->isBool() || apply->asBool();
    readBool(c, "Hide on Start", d.hide_on_start);
    readVector(c, "Rotation", d.rotation);
    readVector(c, "Scale", d.scale);
    readBool(c, "Hidden", d.hidden);
    readBool(c, "Hidden Recursive", d.hidden_recursive);
    readColor(c, "Color", d.color);
    readBool(c, "Force Color", d.force_color);
    readVector(c, "Size", d.size);
    readUnsigned(c, "Anchor Local", d.anchor.local_anchor);
    readUnsigned(c, "Anchor Owner", d.anchor.owner_anchor);
    readVector(c, "Anchor Offset", d.anchor.offset);
    readBool(c, "Receives Input", d.receives_input);
    readBool(c, "Blocks Input", d.blocks_input);
    readBool(c, "Is Draggable", d.is_draggable);
    readInt(c, "Drag Behavior", d.drag_behavior);
    readBool(c, "Enabled", d.enabled);
    // d.type has to be read before this point. Just the chosen sub-description is created, so keys
    // belonging to another type are ignored and the other pointers stay as constructed. A new type
    // with its own keys needs a case here.
    switch (d.type) {
        case UIDescription::ProgressBarType:
            readProgressBar(c, d);
            break;
        case UIDescription::TextType:
            readText(c, d);
            break;
        case UIDescription::ScrollViewType:
            readScrollView(c, d);
            break;
        case UIDescription::ScrollbarType:
            readScrollBar(c, d);
            break;
        case UIDescription::ScrollContentType: {
            // Scroll content shares the description type of the scroll view but fills only
            // content_view_name. Code that finds scroll_view set must therefore look at the
            // control's type to know which fields were read.
            auto view = std::make_shared<UILayout::ScrollViewDescription>();
            readString(c, "Scroll Content View Name", view->content_view_name);
            d.scroll_view = std::move(view);
            break;
        }
        case UIDescription::LayoutControlType: {
            auto nested = std::make_shared<UILayout::LayoutControlDescription>();
            readString(c, "Layout Control Archon Path", nested->archon_path);
            d.layout_control = std::move(nested);
            break;
        }
        case UIDescription::StretchWindowType:
            readStretchWindow(c, d);
            break;
        // Types without keys of their own, and numbers not listed above, are kept as controls with
        // the common fields only.
        default:
            break;
    }
    return control;
}

// A frame stores a value for each property whether or not the file names it. Absent vectors,
// colours and booleans keep what AnimationFrameDescription constructs, and an absent frame number
// is 0.
AnimationFrameDescription readFrame(const Json::Value& f) {
    AnimationFrameDescription frame;
    readInt(f, "Animation_Frame_Number", frame.frame_number);
    readVector(f, "Control_Position", frame.position);
    readVector(f, "Control_Rotation", frame.rotation);
    readVector(f, "Control_Anchor_Offset", frame.anchor_offset);
    readVector(f, "Control_Scale", frame.scale);
    readVector(f, "Control_Size", frame.size);
    readColor(f, "Control_Color", frame.color);
    readBool(f, "Control_Hidden", frame.hidden);
    readBool(f, "Control_Hidden_Recursive", frame.hidden_recursive);
    return frame;
}

// Where a reader finds keys it needs an object; `where` names the place for the diagnostic.
bool isObjectAt(const Json::Value& value, const std::string& where, const std::string& name) {
    if (value.isObject()) {
        return true;
    }
    dbg::print("Warning UILayoutResourceJsonParser::parse - %s is not an object in file '%s'", where.c_str(),
               name.c_str());
    return false;
}

// The members of an array that must each be an object; false at the first that is not.
template <class Read>
bool forEachElement(const Json::Value& array, const std::string& where, const std::string& name, Read read) {
    // Elements are visited in index order and `read` is called only with objects, which is what
    // member needs. The index goes into the place name, so a bad fourth control is reported as
    // "controls"[3]. An empty array succeeds, and a false from `read` stops the loop just as a bad
    // element does.
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
        if (!isObjectAt(array[i], where + "[" + std::to_string(i) + "]", name) || !read(array[i])) {
            return false;
        }
    }
    return true;
}

bool readAnimations(const Json::Value& animations, const std::string& name, UILayoutResource& layout) {
    // Three nested loops read animations, their tracks and the tracks' frames. Each level appends
    // its item to the parent only after everything inside has been read, and a false from the
    // innermost level is passed on by both outer lambdas.
    return forEachElement(animations, "\"animations\"", name, [&](const Json::Value& a) {
        AnimationDescription animation;
        readString(a, "Name", animation.name);
        const Json::Value* const tracks = member(a, "Animation_Control_Frames");
        // Missing or non-array tracks are no error: the animation is still added, with no tracks.
        // "Animation_Frames" below follows the same rule.
        if (tracks != nullptr && tracks->isArray()) {
            const bool read =
                forEachElement(*tracks, "\"Animation_Control_Frames\"", name, [&](const Json::Value& t) {
                    ControlAnimationDescription track;
                    readString(t, "Animation_Control_Name", track.control_name);
                    readInt(t, "Animation_Start_Frame", track.start_frame);
                    readInt(t, "Animation_End_Frame", track.end_frame);
                    const Json::Value* const frames = member(t, "Animation_Frames");
                    if (frames != nullptr && frames->isArray()) {
                        const bool framesRead =
                            forEachElement(*frames, "\"Animation_Frames\"", name, [&](const Json::Value& f) {
                                track.frames.push_back(readFrame(f));
                                return true;
                            });
                        if (!framesRead) {
                            return false;
                        }
                    }
                    animation.tracks.push_back(std::move(track));
                    return true;
                });
            if (!read) {
                return false;
            }
        }
        layout.addAnimation(std::move(animation));
        return true;
    });
}

// Every section but the file's own checks; false when an entry is refused.
bool readSections(const Json::Value& root, const std::string& name, UILayoutResource& layout) {
    // The two required sections return false without a message of their own when they are absent
    // or of the wrong kind, so the general failure line in parseBytes is the only trace of it.
    const Json::Value* const layers = member(root, "layers");
    if (layers == nullptr || !layers->isObject()) {
        return false;
    }
    // The member's key serves only to name the place in the diagnostic. The layer is named by its
    // "Name" value, which is empty when absent, so two members can yield layers of the same name.
    for (auto it = layers->begin(); it != layers->end(); ++it) {
        if (!isObjectAt(*it, "layer \"" + it.name() + "\"", name)) {
            return false;
        }
        auto layer = std::make_shared<LayerDescription>();
        readString(*it, "Name", layer->name);
        readBool(*it, "Visible In Game", layer->visible_in_game);
        readNumber(*it, "World_Height", layer->world_height);
        readNumber(*it, "Scale", layer->scale);
        layout.addLayer(std::move(layer));
    }

    const Json::Value* const controls = member(root, "controls");
    if (controls == nullptr || !controls->isArray()) {
        return false;
    }
    const bool controlsRead = forEachElement(*controls, "\"controls\"", name, [&](const Json::Value& c) {
        // Controls are added in array order. readControl accepts any object, so the only thing
        // that refuses a control is an element that is no object.
        layout.addControl(readControl(c));
        return true;
    });
    if (!controlsRead) {
        return false;
    }

    if (const Json::Value* const points = member(root, "points"); points != nullptr && points->isObject()) {
        for (auto it = points->begin(); it != points->end(); ++it) {
            if (!isObjectAt(*it, "point \"" + it.name() + "\"", name)) {
                return false;
            }
            // Here the member's key is the name of the point, unlike layers. A member without
            // "Point" is still set, with the vector as constructed.
            Vector2<float> point;
            readVector(*it, "Point", point);
            layout.setPoint(it.name(), point);
        }
    }
    if (const Json::Value* const strings = member(root, "strings");
        strings != nullptr && strings->isObject()) {
        for (auto it = strings->begin(); it != strings->end(); ++it) {
            if (!isObjectAt(*it, "string \"" + it.name() + "\"", name)) {
                return false;
            }
            // Starts empty, so an absent or non-string "Value" still defines the string, as empty
            // text.
            std::string value;
            readString(*it, "Value", value);
            layout.setString(it.name(), std::move(value));
        }
    }
    const Json::Value* const animations = member(root, "animations");
    // The order of the tests matters: the null check guards the dereferences after it. An absent
    // or non-array section counts as success, so only a refused animation, track or frame gives
    // false.
    return animations == nullptr || !animations->isArray() || readAnimations(*animations, name, layout);
}

}  // namespace

std::shared_ptr<UILayoutResource> UILayoutResourceJsonParser::parse(ResourceLoader* loader, const URI& uri) {
    std::string bytes;
    // A file that cannot be opened leaves `bytes` empty, so the one check below covers both a
    // missing file and one without content.
    if (const std::shared_ptr<File> file = FileSystem::instance().open(uri)) {
        file->readAll(bytes);
    }
    const std::string name = uri.getURI();
    if (bytes.empty()) {
        dbg::print("Warning UILayoutResourceJsonParser::parse - Failed to load file '%s'", name.c_str());
        return nullptr;
    }
    return parseBytes(loader, bytes, name);
}

std::shared_ptr<UILayoutResource> UILayoutResourceJsonParser::parseBytes(ResourceLoader* loader,
                                                                         const std::string& bytes,
                                                                         const std::string& name) {
    Json::Value root;
    // parse has already turned away empty input, but parseBytes can be called directly and repeats
    // the test. The root must be an object before readSections looks up its members.
    if (bytes.empty() || !detail::parseResourceJson(bytes, root) || !root.isObject()) {
        dbg::print("Warning UILayoutResourceJsonParser::parse - Failed to parse file '%s'", name.c_str());
        return nullptr;
    }
    auto layout = std::make_shared<UILayoutResource>(loader);
    if (!readSections(root, name, *layout)) {
        // When an entry was refused, isObjectAt has already printed its place, and this line
        // follows with the general failure.
        dbg::print("Warning UILayoutResourceJsonParser::parse - Failed to parse file '%s'", name.c_str());
        return nullptr;
    }
    return layout;
}

}  // namespace engine
