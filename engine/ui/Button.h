#pragma once
// A control with its own class and nothing else: a button behaves exactly as a window does (capture,
// enter, hover, exit, release, drag) with its script slots; the class lets scripts and layouts tell
// buttons apart. It has no pressed state of its own.

#include "engine/ui/Control.h"

namespace engine {

class Button : public Control {
    KR_CLASS(Button, Control)

    Button();
    ~Button() override;
};

}  // namespace engine
