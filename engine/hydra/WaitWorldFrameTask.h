#pragma once
// Waits for a number of the world's fixed steps: started in step F, it finishes in step F + frames
// (the step that starts it for 0 frames). The number is not clamped; the comparison is unsigned.

#include <cstdint>

#include "engine/hydra/Task.h"

namespace engine::hydra {

class World;

class WaitWorldFrameTask : public Task {
    KR_CLASS(WaitWorldFrameTask, Task)

    explicit WaitWorldFrameTask(std::int32_t frames = 1) : m_frames(frames) {}
    ~WaitWorldFrameTask() override;

    // Also finished before it has been started, and when its object had no world.
    [[nodiscard]] bool isFinished() const override;
    void start(GameObject* object) override;
    void update(GameObject* object, TaskComponent* component, float dt) override;
    void stop() override { m_active = false; }

    [[nodiscard]] std::uint32_t getTargetFrame() const { return m_target; }

private:
    // The world of the object that started it; a task lives in that world's components, so it never
    // outlives it.
    World* m_world = nullptr;
    std::uint32_t m_target = 0;
    std::int32_t m_frames;
};

}  // namespace engine::hydra
