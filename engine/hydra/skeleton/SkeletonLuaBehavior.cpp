/*
 * Passes four kinds of animation message from the object's dispatch into a script table. The
 * handler list ties each message type to a thin virtual method, and those methods all end in
 * forward, which looks up the script function by name and calls it. They share one table
 * reference, m_table, which must be set by attached or setLua before messages can reach a script.
 */
#include "engine/hydra/skeleton/SkeletonLuaBehavior.h"

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationEvent.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationStarted.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationStopped.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationWillStop.h"
#include "engine/scene/ScriptHook.h"

KR_CLASS_IMPL(engine::hydra::SkeletonLuaBehavior, engine::hydra::Behavior,
              "engine::hydra::SkeletonLuaBehavior")
KR_CLASS_METADATA(engine::hydra::SkeletonLuaBehavior,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::SkeletonLuaBehavior>(
                      false, &engine::hydra::SkeletonLuaBehavior::registerMessageHandlers))

namespace engine::hydra {

// The pointers name virtual methods, so a call through one reaches the override of a derived
// class.
void SkeletonLuaBehavior::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<SkeletonLuaBehavior, &SkeletonLuaBehavior::onAnimationStarted>());
    out.push_back(
        MessageHandlerEntry::make<SkeletonLuaBehavior, &SkeletonLuaBehavior::onAnimationWillStop>());
    out.push_back(MessageHandlerEntry::make<SkeletonLuaBehavior, &SkeletonLuaBehavior::onAnimationStopped>());
    out.push_back(MessageHandlerEntry::make<SkeletonLuaBehavior, &SkeletonLuaBehavior::onAnimationEvent>());
}

void SkeletonLuaBehavior::attached(const class_base* initialData) {
    Behavior::attached(initialData);
    // Initial data of another kind leaves m_table as it was, and no script method is called.
    if (const LuaTableInitialData* const data = LuaTableInitialData::fast_cast(initialData)) {
        m_table = data->getTable();
        callScriptMethod(m_table, "attached", this);
    }
}

void SkeletonLuaBehavior::forward(const char* name, const Message& message) const {
    // The lookup runs for each message, so a function added to or replaced in the table later
    // takes effect with the next one.
    if (!engine::detail::pushScriptMethod(m_table, name)) {
        return;
    }
    lua_State* const L = m_table.state();
    // Tracked and read-only: a script that keeps the value sees it destroyed once the message is gone.
    krlb::push(L, &message);
    // The two arguments are the table itself, as the script's self, and the message pushed above.
    engine::detail::callPushedScriptMethod(L, 2);
}

void SkeletonLuaBehavior::onAnimationStarted(const SkeletonComponent_onAnimationStarted& message) {
    forward("onAnimationStarted", message);
}

void SkeletonLuaBehavior::onAnimationWillStop(const SkeletonComponent_onAnimationWillStop& message) {
    forward("onAnimationWillStop", message);
}

void SkeletonLuaBehavior::onAnimationStopped(const SkeletonComponent_onAnimationStopped& message) {
    forward("onAnimationStopped", message);
}

void SkeletonLuaBehavior::onAnimationEvent(const SkeletonComponent_onAnimationEvent& message) {
    forward("onAnimationEvent", message);
}

}  // namespace engine::hydra
