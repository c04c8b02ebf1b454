#pragma once
// Holds enemies that wait for a target object and starts an enemy's attack (the script of its first
// script behaviour: "activateAttackPattern") once the target comes within that enemy's trigger
// distance: when the enemy's world x is at most the target's x + 3 + the distance. At most one enemy
// starts per step, in the order they were added; the spawner runs every fixed step while any wait.
//
// Enemies whose objects are gone leave the list, so that the spawner stops once nothing is left to
// wait for. Without a live target it waits too (one warning), and goes on when the target is back.

#include <vector>

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/LuaBehavior.h"

namespace game {

class EnemySpawner : public engine::hydra::LuaBehavior {
    KR_CLASS(EnemySpawner, engine::hydra::LuaBehavior)

    static constexpr float kProcessingDelay = 0.016F;
    static constexpr float kReachOffset = 3.0F;

    EnemySpawner() = default;
    ~EnemySpawner() override = default;

    void attached(const class_base* initialData) override;
    void process(float dt) override;

    virtual void setup(const engine::hydra::GameObjectHandle& target);
    virtual void addWaitingEnemy(const engine::hydra::GameObjectHandle& enemy, float triggerDistance);

    [[nodiscard]] const engine::hydra::GameObjectHandle& getTarget() const { return m_target; }
    [[nodiscard]] const std::vector<engine::hydra::GameObjectHandle>& getWaitingEnemies() const {
        return m_waiting_enemies;
    }
    [[nodiscard]] const std::vector<float>& getTriggerDistances() const { return m_trigger_distances; }

private:
    engine::hydra::GameObjectHandle m_target;
    std::vector<engine::hydra::GameObjectHandle> m_waiting_enemies;
    std::vector<float> m_trigger_distances;
    bool m_warned_no_target = false;
};

}  // namespace game
