/*
 * Holds the main screen's description in one global, empty until set, which the getter copies out.
 */
#include "os/device/Screen.h"

namespace os::device {

namespace {
std::optional<ScreenDescription> g_mainScreen;
}  // namespace

std::optional<ScreenDescription> mainScreen() {
    return g_mainScreen;
}

void setMainScreen(const std::optional<ScreenDescription>& screen) {
    g_mainScreen = screen;
}

}  // namespace os::device
