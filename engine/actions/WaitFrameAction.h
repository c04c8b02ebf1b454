#pragma once
// Waits for display frames of the engine: started during frame F, it finishes once the engine's
// frame count reaches F + frames, so a wait of one frame lets exactly one frame pass. A count of
// 0 or less waits one frame.
//
// The engine is the target's. A target outside the engine's tree has none; the wait is looked up
// again when the action starts, and without an engine the action counts its own updates as
// frames (its first update comes in the frame it starts in, as a container runs it).

#include <cstdint>

#include "engine/scene/actions/Action.h"

namespace engine {
class Engine;
}

namespace engine::actions {

class WaitFrameAction : public Action {
    KR_CLASS(WaitFrameAction, Action)

    WaitFrameAction();
    explicit WaitFrameAction(int frames);
    ~WaitFrameAction() override;

    void setTarget(ActorBase* target) override;
    [[nodiscard]] bool isFinished() const override;
    void start() override;
    void update(float dt) override;

    [[nodiscard]] int getFrames() const { return m_frames; }
    [[nodiscard]] Engine* getEngine() const { return m_engine; }

private:
    Engine* m_engine = nullptr;
    std::uint32_t m_end_frame = 0;
    int m_frames;
    int m_updates = 0;  // without an engine
};

}  // namespace engine::actions
