/*
 * Runs callbacks once their delay in game time has passed. Each trigger stores an absolute due
 * time; adding one requests a pass at once, and a pass fires what is due, then requests the next
 * for when the earliest remaining trigger is due.
 */
#include "engine/hydra/TimerComponent.h"

#include <algorithm>
#include <limits>

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/World.h"

KR_CLASS_IMPL(engine::hydra::TimerComponent, engine::hydra::Component, "engine::hydra::TimerComponent")
KR_CLASS_METADATA(engine::hydra::TimerComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::TimerComponent>(true))

namespace engine::hydra {

namespace {
float gameTimeOf(const Component& component) {
    const World* const world = component.getWorld();
    return world == nullptr ? 0.0F : static_cast<float>(world->getGameTime());
}
}  // namespace

std::int32_t TimerComponent::addTrigger(float delay, const Callback& callback) {
    const std::int32_t id = ++m_last_trigger_id;
    m_triggers.push_back({callback, delay + gameTimeOf(*this), id});
    // The next processing pass works out when the earliest trigger is due.
    requestProcessing(0.0F);
    return id;
}

std::int32_t TimerComponent::addDestroyTrigger(float delay) {
    // The callback holds a handle instead of a pointer, so an object that is gone by then is
    // simply not found.
    const GameObjectHandle object = getGameObject();
    return addTrigger(delay, Callback([object] {
                          if (GameObject* const o = object.get()) {
                              o->destroy();
                          }
                      }));
}

void TimerComponent::cancelTrigger(std::int32_t id) {
    if (id == 0) {
        return;
    }
    const auto found =
        std::find_if(m_triggers.begin(), m_triggers.end(), [id](const Trigger& t) { return t.id == id; });
    if (found != m_triggers.end()) {
        m_triggers.erase(found);
    }
}

void TimerComponent::process(float /*dt*/) {
    const float now = gameTimeOf(*this);
    m_scratch.clear();
    // Callbacks may add triggers, which then land in the emptied m_triggers and not in the vector
    // being walked. They wait for a later pass, even with a delay of 0.
    m_scratch.swap(m_triggers);

    float next = std::numeric_limits<float>::infinity();
    // Fired entries are squeezed out as the walk goes, keeping the others in order.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_scratch.size(); ++i) {
        if (now >= m_scratch[i].due) {
            m_scratch[i].callback();
            if (isDestroyed()) {
                return;
            }
            continue;
        }
        // With now at 10 and due times 9, 12 and 15, the first fires, next becomes 2, and the
        // other two move to places 0 and 1.
        next = std::min(next, m_scratch[i].due - now);
        if (kept != i) {
            m_scratch[kept] = std::move(m_scratch[i]);
        }
        ++kept;
    }
    m_scratch.erase(m_scratch.begin() + static_cast<std::ptrdiff_t>(kept), m_scratch.end());

    for (Trigger& added : m_triggers) {
        next = std::min(next, added.due - now);
        m_scratch.push_back(std::move(added));
    }
    // Holds only moved-from entries by now; clearing them leaves the scratch vector empty after
    // the swap.
    m_triggers.clear();
    m_triggers.swap(m_scratch);
    if (!m_triggers.empty()) {
        requestProcessing(next);
    }
}

}  // namespace engine::hydra
