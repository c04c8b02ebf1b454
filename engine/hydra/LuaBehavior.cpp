/*
 * Forwards attaching, detaching and dynamic messages to functions of a script table. The table is
 * stored in m_table before its first function is called, and the later calls go through that
 * member, so they reach whichever table it holds at the time.
 */
#include "engine/hydra/LuaBehavior.h"

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/DynamicMessage.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/scene/ScriptHook.h"

KR_CLASS_IMPL(engine::hydra::LuaBehavior, engine::hydra::Behavior, "engine::hydra::LuaBehavior")
KR_CLASS_METADATA(engine::hydra::LuaBehavior,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::LuaBehavior>(
                      false, &engine::hydra::LuaBehavior::registerMessageHandlers))

namespace engine::hydra {

void LuaBehavior::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<LuaBehavior, &LuaBehavior::onDynamicMessage>());
}

void LuaBehavior::attached(const class_base* initialData) {
    Behavior::attached(initialData);
    if (const LuaTableInitialData* const data = LuaTableInitialData::fast_cast(initialData)) {
        m_table = data->getTable();
        callScriptMethod(m_table, "attached", this);
    }
}

void LuaBehavior::detached() {
    // The script is called before the base class does its own detaching, the reverse of the order
    // in attached.
    callScriptMethod(m_table, "detached", this);
    Behavior::detached();
}

void LuaBehavior::onDynamicMessage(DynamicMessage* message) {
    // Called with the table and the message's table only: the behaviour is not an argument here.
    if (!engine::detail::pushScriptMethod(m_table, "onDynamicMessage")) {
        return;
    }
    lua_State* const L = m_table.state();
    message->getTable().push(L);
    // The count of 2 covers the script table, already on the stack with the function, and the
    // message's table pushed just above.
    engine::detail::callPushedScriptMethod(L, 2);
}

}  // namespace engine::hydra
