/*
 * Keeps a script beat going by asking for itself again: start requests processing, and each
 * process call runs the script function and requests the next one. The m_started flag decides
 * whether that chain goes on, since stop only clears it and leaves the pending request alone.
 */
#include "engine/hydra/HeartbeatBehavior.h"

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/scene/ScriptHook.h"

KR_CLASS_IMPL(engine::hydra::HeartbeatBehavior, engine::hydra::Behavior, "engine::hydra::HeartbeatBehavior")
KR_CLASS_METADATA(engine::hydra::HeartbeatBehavior,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::HeartbeatBehavior>(false))

namespace engine::hydra {

void HeartbeatBehavior::attached(const class_base* initialData) {
    Behavior::attached(initialData);
    if (const LuaTableInitialData* const data = LuaTableInitialData::fast_cast(initialData)) {
        m_table = data->getTable();
        callScriptMethod(m_table, "attached", this);
    }
}

void HeartbeatBehavior::process(float dt) {
    if (!m_started) {
        return;
    }
    callScriptMethod(m_table, "heartbeat", this, dt);
    // Tested again because the script may have called stop during its beat. A period it changed
    // there already counts for this request.
    if (m_started) {
        requestProcessing(m_frequency);
    }
}

void HeartbeatBehavior::start() {
    if (isDestroyed()) {
        return;
    }
    m_started = true;
    requestProcessing(m_frequency);
}

void HeartbeatBehavior::stop() {
    m_started = false;
}

void HeartbeatBehavior::toggle() {
    if (m_started) {
        stop();
    } else {
        start();
    }
}

}  // namespace engine::hydra
