#pragma once
// What a window reports: touches (the mouse's left button, and the fingers of a touch screen), the
// window minimised and restored, its focus, its size, and the request to close it.

#include <cstdint>

namespace os::display {

struct Touch {
    // Stable from the touch's start to its end: 0 for the mouse, the finger's number plus 1 for a
    // finger.
    std::uint64_t id = 0;
    // In points, from the window's top-left corner; may lie outside the window while a drag goes on.
    float x = 0.0F;
    float y = 0.0F;
    // The click count of the mouse (2 for a double click); 1 for a finger.
    int taps = 1;
};

struct WindowEvent {
    enum class Type {
        TouchBegan,
        TouchMoved,
        TouchEnded,
        // A touch the window stopped following: it lost the focus or was minimised while held.
        TouchCancelled,
        Minimized,
        Restored,
        FocusLost,
        FocusGained,
        // The window's size in points changed (width, height).
        Resized,
        CloseRequested,
    };

    Type type = Type::CloseRequested;
    Touch touch;
    int width = 0;
    int height = 0;
};

}  // namespace os::display
