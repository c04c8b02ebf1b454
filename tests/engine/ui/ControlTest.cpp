// Enabling and disabling controls (a button among them): what it does to their input and which
// script slot hears of it.

#include <string>

#include <gtest/gtest.h>

#include "engine/lua/ValueTypeBindings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Control.h"
#include "krlb/ClassBinder.h"
#include "tests/engine/scene/WindowFixture.h"

namespace {

using engine::Button;
using engine::Control;
using engine::input::TouchEvent;
using kr::test::Recording;
using kr::test::WindowLog;

using Screen = kr::test::WindowScreen;

class ScriptedControls : public kr::test::BasicWindowScreen<kr::test::ScriptTables> {
protected:
    void SetUp() override {
        BasicWindowScreen::SetUp();
        engine::lua::registerValueTypeBindings(L);
        krlb::ClassBinder<engine::ActorBase>(L, "ActorBase").readOnly<&engine::ActorBase::getLabel>("label");
        krlb::ClassBinder<engine::SpriteActor>(L, "SpriteActor");
        krlb::ClassBinder<engine::Window>(L, "Window");
        krlb::ClassBinder<Control>(L, "Control");
        krlb::ClassBinder<Button>(L, "Button");
    }
};

TEST_F(ScriptedControls, ChangesCallTheirSlotWithTheControlAndRepeatsCallNothing) {
    ASSERT_EQ(run("calls = {}"), "");
    engine::ActorDescription description;
    description.label = "b";
    auto* const button = spawn<Button>(window(), description);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->getReceiveInput());
    button->setOnEnable(table("function(c) calls[#calls + 1] = 'enable ' .. c.label end"));
    button->setOnDisable(table("function(c) calls[#calls + 1] = 'disable ' .. c.label end"));
    button->setEnabled(true);
    button->setEnabled(false);
    button->setEnabled(false);
    EXPECT_FALSE(button->getReceiveInput());
    // receive_input is its own field: clearing it leaves the control enabled, and enabling restores it.
    button->setEnabled(true);
    button->setReceiveInput(false);
    EXPECT_TRUE(button->isEnabled());
    button->setEnabled(false);
    button->setEnabled(true);
    EXPECT_TRUE(button->getReceiveInput());
    EXPECT_EQ(eval("return table.concat(calls, '; ')"), "disable b; enable b; disable b; enable b");
    // A slot that fails is reported; the change holds.
    button->setOnDisable(table("function() error('disable broke') end"));
    button->setEnabled(false);
    EXPECT_FALSE(button->getReceiveInput());
    ASSERT_EQ(s_scriptErrors.size(), 1U);
    EXPECT_NE(s_scriptErrors[0].find("disable broke"), std::string::npos);
}

// A button disabled under a finger still gets the rest of that touch, release included, but no new
// touch; it has no pressed state of its own beyond the window's.
TEST_F(Screen, ADisabledButtonFinishesTheTouchItHoldsAndTakesNoNewOne) {
    auto* const button = addWindow<Recording<Button>>(window(), "b", {100, 40}, {0, 0, 2});
    TouchEvent* touch = touchStart(0, 0);
    EXPECT_EQ(frameLog(), WindowLog{"b enter"});
    button->setEnabled(false);
    moveTouch(touch, 10, 0);
    EXPECT_EQ(frameLog(), WindowLog{"b hover"});
    endTouch(touch, 10, 0);
    EXPECT_EQ(frameLog(), (WindowLog{"b hover", "b exit", "b release"}));
    touch = touchStart(0, 0);
    EXPECT_EQ(frameLog(), WindowLog{});
    endTouch(touch, 0, 0);
    frame();
    button->setEnabled(true);
    touch = touchStart(0, 0);
    EXPECT_EQ(frameLog(), WindowLog{"b enter"});
    endTouch(touch, 0, 0);
    EXPECT_EQ(frameLog(), (WindowLog{"b hover", "b exit", "b release"}));
    EXPECT_TRUE(Control::fast_cast(button) != nullptr);
    EXPECT_EQ(std::string(Button::staticClassInfo().m_name), "engine::Button");
}

}  // namespace
