/*
 * Exposes text formats, the text control and its styles to Lua, with plain functions adapting what
 * scripts pass to what the C++ classes take. Options and effects travel as whole tables: on a
 * write, a TableReader fills a default-built record that replaces the control's, and on a read a
 * new table is filled from the current record. Changing one field of a table that was read
 * therefore has no effect until the table is assigned back. Registration only defines classes and
 * constants; the adapters run later, when scripts use them.
 */
#include "engine/lua/bindings/TextFormatBindings.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/URI.h"
#include "engine/lua/bindings/TableReader.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/resources/TextureResource.h"  // getTexture's result, pushed under its class
#include "engine/scene/TextFormat.h"
#include "engine/text/TextStyles.h"
#include "engine/text/TextTextureResource.h"
#include "engine/ui/Text.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

using Colorf = Color<float>;
using Options = Text::Options;

TextFormat formatFrom(const std::string& font, float size, const Colorf& color) {
    return {URI(font), size, color};
}

const char* formatName(const TextFormat& /*format*/) {
    return "TextFormat";
}

std::string fontOf(const TextFormat& format) {
    return format.getFont().getURI();
}
void setFont(TextFormat& format, const std::string& font) {
    format.setFont(URI(font));
}

// The counts of the options are unsigned to scripts and signed in the record: a count beyond the
// record's range reads as its largest value, a negative one as 0.
std::int32_t countFrom(double number) {
    // The clamp works on the unsigned value, before the cast, so the cast cannot turn a large
    // count negative: 3000000000 fits in 32 unsigned bits, is cut to 2147483647 and then converts
    // exactly.
    const auto count = krlb::fromNumber<std::uint32_t>(number);
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(count, std::numeric_limits<std::int32_t>::max()));
}

// Leaves the field untouched when the key is absent or holds no number; a string such as "12"
// counts as 12. The field's own type picks the conversion, so align and height can share this
// reader.
template <class T>
void readNumber(const TableReader& table, const char* name, T& field) {
    if (const auto value = table.numberOf(name)) {
        field = krlb::fromNumber<T>(*value);
    }
}
void readCount(const TableReader& table, const char* name, std::int32_t& field) {
    if (const auto value = table.numberOf(name)) {
        field = countFrom(*value);
    }
}
// The current value is passed twice: as the fallback for a value that is no boolean, and through
// value_or for an absent key. Without the first, a number under the key would turn a default of
// true into false.
void readBoolean(const TableReader& table, const char* name, bool& field) {
    field = table.boolean(name, field).value_or(field);
}

// Every key starts from the record's defaults, not from the text's current options, so a table that
// leaves a key out sets that option back to its default.
void setOptions(lua_State* L, Text& text, const krlb::Table& /*table*/) {
    // Slot 2 holds the assigned table, after the text in slot 1. The reader works on the stack
    // directly, so the unnamed parameter is not read.
    const TableReader table(L, 2);
    Options options;
    readNumber(table, "align", options.align);
    readNumber(table, "height", options.height);
    readNumber(table, "char_spacing", options.char_spacing);
    readNumber(table, "line_spacing", options.line_spacing);
    readCount(table, "tab_spacing", options.tab_spacing);
    readCount(table, "wrapping", options.wrapping);
    readNumber(table, "max_width", options.max_width);
    readCount(table, "max_lines", options.max_lines);
    readNumber(table, "outline_width", options.outline_width);
    readBoolean(table, "atlas_texture", options.atlas_texture);
    if (auto extra = table.stringOf("atlas_extra_characters")) {
        options.atlas_extra_characters = std::move(extra);
    }
    options.max_texture_size =
        table.exactly("max_texture_size", options.max_texture_size).value_or(options.max_texture_size);
    readNumber(table, "text_size_on_texture_percent", options.text_size_on_texture_percent);
    readBoolean(table, "ok_to_split_line", options.ok_to_split_line);
    readNumber(table, "localization_scaling_limit", options.localization_scaling_limit);
    readBoolean(table, "locale_scale_to_top", options.locale_scale_to_top);
    readBoolean(table, "locale_scale_to_bottom", options.locale_scale_to_bottom);
    readBoolean(table, "scale_to_style_point", options.scale_to_style_point);
    // The colours are optional in the record: a missing or unsuitable value keeps the record's
    // default instead of storing some colour.
    if (auto color = table.exactlyOf<Colorf>("font_color")) {
        options.font_color = color;
    }
    if (auto color = table.exactlyOf<Colorf>("outline_color")) {
        options.outline_color = color;
    }
    // Handed over once, after all keys are read, so the text never sees a half-filled record.
    text.setOptions(options);
}

// A new table each read. The extra atlas characters, the texture percentage and the style-point
// flag are the text's own business and are not shown.
krlb::Ref optionsOf(lua_State* L, const Text& text) {
    const Options& options = text.getOptions();
    // Seventeen is the most this function sets: fifteen unconditional fields and two optional
    // colours. It only presizes the table, so a new field without a larger count still works, at
    // the cost of a rehash.
    krlb::Ref table = newRecordTable(L, 17);
    table.set("align", static_cast<double>(options.align));
    table.set("height", options.height);
    table.set("char_spacing", options.char_spacing);
    table.set("line_spacing", options.line_spacing);
    table.set("tab_spacing", static_cast<double>(options.tab_spacing));
    table.set("wrapping", static_cast<double>(options.wrapping));
    table.set("max_width", options.max_width);
    table.set("max_lines", static_cast<double>(options.max_lines));
    table.set("outline_width", options.outline_width);
    table.set("atlas_texture", options.atlas_texture);
    table.set("max_texture_size", options.max_texture_size);
    table.set("ok_to_split_line", options.ok_to_split_line);
    table.set("localization_scaling_limit", options.localization_scaling_limit);
    table.set("locale_scale_to_top", options.locale_scale_to_top);
    table.set("locale_scale_to_bottom", options.locale_scale_to_bottom);
    // An unset colour gets no key, so the script reads nil and can tell it from a colour that was
    // set.
    if (options.font_color) {
        table.set("font_color", *options.font_color);
    }
    if (options.outline_color) {
        table.set("outline_color", *options.outline_color);
    }
    return table;
}

void setFx(lua_State* L, Text& text, const krlb::Table& /*table*/) {
    const TableReader table(L, 2);
    Text::Fx fx;
    readBoolean(table, "drop_shadow", fx.drop_shadow);
    fx.shadow_color = table.exactly("shadow_color", fx.shadow_color).value_or(fx.shadow_color);
    // A two-part vector is tried first, then a three-part one whose z is dropped: (2, -3, 9) gives
    // an offset of (2, -3). Anything else keeps the default offset.
    if (auto offset = table.exactlyOf<Vector2<float>>("shadow_offset")) {
        fx.shadow_offset = *offset;
    } else if (auto spatial = table.exactlyOf<Vector3<float>>("shadow_offset")) {
        fx.shadow_offset = {spatial->x, spatial->y};
    }
    text.setFx(fx);
}

krlb::Ref fxOf(lua_State* L, const Text& text) {
    const Text::Fx& fx = text.getFx();
    krlb::Ref table = newRecordTable(L, 3);
    table.set("drop_shadow", fx.drop_shadow);
    table.set("shadow_color", fx.shadow_color);
    table.set("shadow_offset", fx.shadow_offset);
    return table;
}

double alignOf(const Text& text) {
    return static_cast<double>(static_cast<std::uint32_t>(text.getOptions().align));
}
float heightOf(const Text& text) {
    return text.getOptions().height;
}
float lineSpacingOf(const Text& text) {
    return text.getOptions().line_spacing;
}
// Shown through an unsigned cast, unlike the same count in the options table: a stored -1 would
// read as 4294967295 here and as -1 there.
double tabSpacingOf(const Text& text) {
    return static_cast<double>(static_cast<std::uint32_t>(text.getOptions().tab_spacing));
}
double wrappingOf(const Text& text) {
    return static_cast<double>(static_cast<std::uint32_t>(text.getOptions().wrapping));
}

TextStyles& styles() {
    return TextStyles::get();
}

// A format is made empty or from font, size and colour; Exactly keeps a number from passing as the
// font. The read-only entries are properties, and that includes hasFillColor, which scripts read
// and do not call, while removeShadow is a call.
void bindTextFormat(lua_State* L) {
    using krlb::Exactly;
    using krlb::Factory;
    krlb::defineClass<TextFormat>(krlb::Scope(krlb::globals(L)), "TextFormat")
        .constructor(krlb::overloads<krlb::Ctor<TextFormat>,
                                     Factory<&formatFrom, Exactly<std::string>, float, const Colorf&>>)
        .method<&formatName>("__tostring")
        .property<&fontOf, &setFont>("font")
        .property<&TextFormat::getTextColor, &TextFormat::setTextColor>("text_color")
        .property<&TextFormat::getTextSize, &TextFormat::setTextSize>("text_size")
        .property<&TextFormat::getExtraTextSpacing, &TextFormat::setExtraTextSpacing>("extra_text_spacing")
        .readOnly<&TextFormat::hasShadow>("has_shadow")
        .method<&TextFormat::removeShadow>("removeShadow")
        .property<&TextFormat::getShadowColor, &TextFormat::setShadowColor>("shadow_color")
        .property<&TextFormat::getShadowOffset, &TextFormat::setShadowOffset>("shadow_offset")
        .property<&TextFormat::getShadowBlurAmount, &TextFormat::setShadowBlurAmount>("shadow_blur_amount")
        .readOnly<&TextFormat::hasFillColor>("hasFillColor")
        .property<&TextFormat::getFillColor, &TextFormat::setFillColor>("fill_color")
        .readOnly<&TextFormat::hasOutline>("has_outline")
        .property<&TextFormat::getOutlineSize, &TextFormat::setOutlineSize>("outline_size")
        .property<&TextFormat::getOutlineColor, &TextFormat::setOutlineColor>("outline_color")
        .readOnly<&TextFormat::hasWidthConstraint>("has_width_constraint")
        .property<&TextFormat::getWidthConstraint, &TextFormat::setWidthConstraint>("width_constraint");
}

// The options and fx properties pass through the table adapters above, while align, height,
// line_spacing, tab_spacing and wrapping read single values from the stored options and cannot be
// assigned. match_localized_scale is bound as a setter alone.
void bindTextControls(lua_State* L) {
    krlb::ClassBinder<TextTextureResource>(L, "TextTextureResource")
        .method<&TextTextureResource::getTexture>("getTexture")
        .constant("RenderTypeGlyph", TextTextureResource::RenderTypeGlyph)
        .constant("RenderTypeOutline", TextTextureResource::RenderTypeOutline);
    krlb::ClassBinder<Text>(L, "Text")
        .constructor<>()
        .property<&Text::getStyle, &Text::setStyle>("style")
        .property<&Text::getText, &Text::setText>("text")
        .property<&optionsOf, &setOptions>("options")
        .property<&fxOf, &setFx>("fx")
        .readOnly<&alignOf>("align")
        .readOnly<&heightOf>("height")
        .readOnly<&lineSpacingOf>("line_spacing")
        .readOnly<&tabSpacingOf>("tab_spacing")
        .readOnly<&wrappingOf>("wrapping")
        .readOnly<&Text::getLocalizedScale>("localized_scale")
        .setter("match_localized_scale", krlb::wrap<&Text::matchLocalizedScale>);
    krlb::defineClass<TextStyles>(krlb::Scope(krlb::globals(L)), "TextStyles")
        .defStatic<&styles>("get")
        .method<&TextStyles::load>("load")
        .method<&TextStyles::unload>("unload");
}

// The constants come from TextTextureResource rather than being written as numbers, so the script
// names follow the C++ values.
void bindAlignTable(lua_State* L) {
    const krlb::Scope aligns(krlb::Scope(krlb::globals(L)), "TextAlign");
    aligns.constant("Left", TextTextureResource::Left);
    aligns.constant("Center", TextTextureResource::Center);
    aligns.constant("Right", TextTextureResource::Right);
}

}  // namespace

void registerTextFormatBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    bindTextFormat(L);
    bindTextControls(L);
    bindAlignTable(L);
}

}  // namespace engine::lua
