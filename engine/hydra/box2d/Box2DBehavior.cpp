#include "engine/hydra/box2d/Box2DBehavior.h"

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/box2d/CollisionEnd.h"
#include "engine/hydra/box2d/CollisionStart.h"
#include "engine/hydra/box2d/CollisionStay.h"
#include "engine/hydra/box2d/TriggerCancel.h"
#include "engine/hydra/box2d/TriggerEnter.h"
#include "engine/hydra/box2d/TriggerExit.h"
#include "engine/scene/ScriptHook.h"

KR_CLASS_IMPL(engine::hydra::box2d::Box2DBehavior, engine::hydra::Behavior,
              "engine::hydra::box2d::Box2DBehavior")
KR_CLASS_METADATA(engine::hydra::box2d::Box2DBehavior,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::box2d::Box2DBehavior>(
                      false, &engine::hydra::box2d::Box2DBehavior::registerMessageHandlers))

namespace engine::hydra::box2d {

void Box2DBehavior::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<Box2DBehavior, &Box2DBehavior::onCollisionStart>());
    out.push_back(MessageHandlerEntry::make<Box2DBehavior, &Box2DBehavior::onCollisionStay>());
    out.push_back(MessageHandlerEntry::make<Box2DBehavior, &Box2DBehavior::onCollisionEnd>());
    out.push_back(MessageHandlerEntry::make<Box2DBehavior, &Box2DBehavior::onTriggerEnter>());
    out.push_back(MessageHandlerEntry::make<Box2DBehavior, &Box2DBehavior::onTriggerCancel>());
    out.push_back(MessageHandlerEntry::make<Box2DBehavior, &Box2DBehavior::onTriggerExit>());
}

void Box2DBehavior::attached(const class_base* initialData) {
    Behavior::attached(initialData);
    if (const LuaTableInitialData* const data = LuaTableInitialData::fast_cast(initialData)) {
        m_table = data->getTable();
        callScriptMethod(m_table, "attached", this);
    }
}

void Box2DBehavior::forward(const char* name, const Message& message) const {
    if (!engine::detail::pushScriptMethod(m_table, name)) {
        return;
    }
    lua_State* const L = m_table.state();
    // Tracked: a script that keeps the value sees it destroyed once the message is gone.
    krlb::push(L, &message);
    engine::detail::callPushedScriptMethod(L, 2);
}

void Box2DBehavior::onCollisionStart(const CollisionStart& message) {
    forward("onCollisionStart", message);
}

void Box2DBehavior::onCollisionStay(const CollisionStay& message) {
    forward("onCollisionStay", message);
}

void Box2DBehavior::onCollisionEnd(const CollisionEnd& message) {
    forward("onCollisionEnd", message);
}

void Box2DBehavior::onTriggerEnter(const TriggerEnter& message) {
    forward("onTriggerEnter", message);
}

void Box2DBehavior::onTriggerCancel(const TriggerCancel& message) {
    forward("onTriggerCancel", message);
}

void Box2DBehavior::onTriggerExit(const TriggerExit& message) {
    forward("onTriggerExit", message);
}

}  // namespace engine::hydra::box2d
