#pragma once
// Fixtures of the scene tests: an engine that has been initialised and created under a hand-set
// clock, optionally with a script VM whose references the engine releases before the VM closes.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ActorBase.h"
#include "engine/Engine.h"
#include "engine/RootGame.h"
#include "engine/Timer.h"
#include "engine/renderer/RecordingRenderer.h"
#include "tests/krlb/ScriptFixture.h"

namespace kr::test {

template <class Base>
class BasicSceneFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        engine::renderer::RecordingRenderer::log().clear();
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
        return engine::ActorBase::spawn(owner, new T(), description);
    }

    // Advances the clock and steps one frame and its present.
    void step(double seconds) {
        clock.advance(seconds);
        engine.frame();
        engine.presented();
    }

    timer::ManualClock clock{10.0};
    engine::Engine engine;
};

struct NoScripts : ::testing::Test {};

class SceneFixture : public BasicSceneFixture<NoScripts> {};
class ScriptedSceneFixture : public BasicSceneFixture<ScriptFixture> {};

}  // namespace kr::test
