/*
 * Two parallel lists, handles and trigger distances, are kept index for index, and a processing
 * request that renews itself drives the scan over them. Adding to an empty list asks for the first
 * step; each step drops dead handles, starts at most one enemy and asks for another step if
 * enemies are left. The handles are resolved again on every step, so objects may vanish between
 * steps.
 */
#include "game/EnemySpawner.h"

#include <cstddef>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/scene/ScriptHook.h"
#include "krlb/Stack.h"

KR_CLASS_IMPL(game::EnemySpawner, engine::hydra::LuaBehavior, "game::EnemySpawner")
KR_CLASS_METADATA(game::EnemySpawner, engine::hydra::ClassMetadata::forComponent<game::EnemySpawner>(true))

namespace game {

using engine::hydra::GameObject;
using engine::hydra::GameObjectHandle;

void EnemySpawner::attached(const class_base* initialData) {
    LuaBehavior::attached(initialData);
}

void EnemySpawner::setup(const GameObjectHandle& target) {
    m_target = target;
}

void EnemySpawner::addWaitingEnemy(const GameObjectHandle& enemy, float triggerDistance) {
    // Tested before the push: only an addition to an empty list needs to ask for a step, since
    // process renews the request while enemies remain.
    if (m_waiting_enemies.empty()) {
        requestProcessing(kProcessingDelay);
    }
    m_waiting_enemies.push_back(enemy);
    m_trigger_distances.push_back(triggerDistance);
}

void EnemySpawner::process(float /*dt*/) {
    GameObject* const target = m_target.get();
    if (target == nullptr) {
        if (!m_warned_no_target) {
            // The flag is not cleared when a target returns, so a second loss goes unreported.
            m_warned_no_target = true;
            dbg::print(
                "EnemySpawner::process - WARNING - the spawner has no live target; its %zu enemies wait",
                m_waiting_enemies.size());
        }
    } else {
        const float tx = target->ensureTransform()->getLocalPosition().x;
        std::size_t i = 0;
        while (i < m_waiting_enemies.size()) {
            GameObject* const enemy = m_waiting_enemies[i].get();
            if (enemy == nullptr) {
                // Both lists lose the same index, or distances would pass to the wrong enemies.
                // The index stays put because the next enemy has moved into it.
                m_waiting_enemies.erase(m_waiting_enemies.begin() + static_cast<std::ptrdiff_t>(i));
                m_trigger_distances.erase(m_trigger_distances.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            const float ex = enemy->ensureTransform()->getWorldPosition().x;
            // With the target at x 10 and a distance of 5 the limit is 18: an enemy at 17.5
            // starts, one at 19 waits. An enemy already behind the target passes too.
            if (ex <= tx + kReachOffset + m_trigger_distances[i]) {
                // Out of the lists before the script runs: the hook may add or destroy enemies.
                const GameObjectHandle started = m_waiting_enemies[i];
                m_waiting_enemies.erase(m_waiting_enemies.begin() + static_cast<std::ptrdiff_t>(i));
                m_trigger_distances.erase(m_trigger_distances.begin() + static_cast<std::ptrdiff_t>(i));
                // An enemy without a script behaviour has still left the lists and counts as this
                // step's start.
                if (GameObject* const object = started.get()) {
                    if (const auto* const behavior = object->getComponent<engine::hydra::LuaBehavior>()) {
                        engine::callScriptFunction(behavior->getLua(), "activateAttackPattern");
                    }
                }
                // The hook may have changed the lists under the index, so the scan ends here and
                // later enemies wait for the next step.
                break;
            }
            ++i;
        }
    }
    // Tested after the hook, which may have refilled the list.
    if (!m_waiting_enemies.empty() && !isDestroyed()) {
        requestProcessing(kProcessingDelay);
    }
}

}  // namespace game
