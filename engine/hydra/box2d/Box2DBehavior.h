#pragma once
// A behaviour that hands an object's collision and trigger messages to a script table: each message
// calls the table's function of the handler's name ("onCollisionStart", "onCollisionStay",
// "onCollisionEnd", "onTriggerEnter", "onTriggerCancel", "onTriggerExit") with (table, message), the
// function looked up when the message comes. The message is the engine's, valid only during the
// call. A missing function is skipped; script errors are reported and the message goes on to the
// object's other handlers. The table comes from LuaTableInitialData at attach, which also calls its
// "attached" with (table, behaviour). The world's default component system makes it, any number per
// object; game components derive from it and override the handlers.

#include <vector>

#include "engine/hydra/Behavior.h"
#include "krlb/Ref.h"

namespace engine::hydra {

class Message;
struct MessageHandlerEntry;

namespace box2d {

class CollisionEnd;
class CollisionStart;
class CollisionStay;
class TriggerCancel;
class TriggerEnter;
class TriggerExit;

class Box2DBehavior : public Behavior {
    KR_CLASS(Box2DBehavior, Behavior)

    Box2DBehavior() = default;
    ~Box2DBehavior() override = default;

    // The six messages to their handlers, never stopping the dispatch.
    static void registerMessageHandlers(std::vector<MessageHandlerEntry>& out);

    void attached(const class_base* initialData) override;

    virtual void onCollisionStart(const CollisionStart& message);
    virtual void onCollisionStay(const CollisionStay& message);
    virtual void onCollisionEnd(const CollisionEnd& message);
    virtual void onTriggerEnter(const TriggerEnter& message);
    virtual void onTriggerCancel(const TriggerCancel& message);
    virtual void onTriggerExit(const TriggerExit& message);

    [[nodiscard]] const krlb::Ref& getLua() const { return m_table; }
    void setLua(krlb::Ref table) { m_table = std::move(table); }

private:
    void forward(const char* name, const Message& message) const;

    krlb::Ref m_table;
};

}  // namespace box2d
}  // namespace engine::hydra
