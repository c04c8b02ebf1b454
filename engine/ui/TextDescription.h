#pragma once
// What a layout says of a text control: the text (a localization key or a literal string), its style
// and the options and effects records the text control takes as they are.

#include <string>

#include "engine/ui/Text.h"

namespace engine::UILayout {

struct TextDescription {
    std::string style;
    std::string text_key;
    // The literal text instead of the key's.
    bool use_custom = false;
    std::string custom;
    Text::Options options;
    Text::Fx effects;
};

}  // namespace engine::UILayout
