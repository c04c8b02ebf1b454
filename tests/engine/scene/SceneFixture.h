#pragma once
// Fixtures of the scene tests: an engine that has been initialised and created under a hand-set
// clock and a recording renderer, optionally with a script VM whose references the engine releases before the
// VM closes.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Timer.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/Engine.h"
#include "engine/scene/RootGame.h"
#include "krlb/Ref.h"
#include "tests/krlb/ScriptFixture.h"
#include "tests/support/RecordingRenderer.h"

namespace kr::test {

template <class Base>
class BasicSceneFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        engine.setViewSize({320, 480});
        engine.initialize();
        engine.created();
    }

    void TearDown() override {
        engine.destroy();
        Base::TearDown();
    }

    [[nodiscard]] engine::RootGame* root() const { return engine.getRoot(); }

    template <class T>
    T* spawn(engine::ActorBase* owner, const engine::ActorDescription& description = {}) {
        return engine::ActorBase::spawn(owner, std::make_unique<T>(), description);
    }

    // Advances the clock and steps one frame and its present.
    void step(double seconds) {
        clock.advance(seconds);
        engine.frame();
        engine.presented();
    }

    timer::ManualClock clock{10.0};
    UseRecordingRenderer recording;
    engine::Engine engine;
};

struct NoScripts : ::testing::Test {};

// A VM per test, and script tables made from code.
class ScriptTables : public ScriptFixture {
protected:
    // Runs "t = <code>" and refers to t.
    krlb::Ref table(const std::string& code) {
        EXPECT_EQ(run("t = " + code), "");
        lua_getglobal(L, "t");
        krlb::Ref ref = krlb::Ref::fromStack(L, -1);
        lua_pop(L, 1);
        return ref;
    }
};

class SceneFixture : public BasicSceneFixture<NoScripts> {};
class ScriptedSceneFixture : public BasicSceneFixture<ScriptTables> {};

}  // namespace kr::test
