#include "engine/scene/RootWindow.h"

#include "engine/scene/input/InputEventSet.h"

KR_CLASS_IMPL(engine::RootWindow, engine::ActorBase, "engine::RootWindow")

namespace engine {

RootWindow::RootWindow() = default;
RootWindow::~RootWindow() = default;

// No widget class exists yet to deliver to.
void RootWindow::routeInput(input::InputEventSet& /*events*/, float /*dt*/) {}

}  // namespace engine
