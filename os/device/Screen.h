#pragma once
// The main screen as the window that shows the program describes it. Headless there is none: the
// answers that depend on it are then those of a device without a main screen.

#include <optional>

namespace os::device {

struct ScreenDescription {
    // The bounds in points, portrait: the height is the long side.
    float width = 0.0f;
    float height = 0.0f;
    // Pixels per point.
    float scale = 1.0f;
};

// Set and read on the main thread.
[[nodiscard]] std::optional<ScreenDescription> mainScreen();
void setMainScreen(const std::optional<ScreenDescription>& screen);

}  // namespace os::device
