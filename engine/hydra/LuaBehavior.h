#pragma once
// A behaviour whose logic lives in a script table. It takes the table from LuaTableInitialData when
// it is attached and then calls the table's functions: "attached" and "detached" with (table,
// behaviour), "onDynamicMessage" with (table, the message's table) for every DynamicMessage that
// reaches its object. A missing function is skipped; script errors are reported and the caller goes
// on. Without a table nothing is called. The game derives its own behaviours from this one.

#include <vector>

#include "engine/hydra/Behavior.h"
#include "krlb/Ref.h"

namespace engine::hydra {

class DynamicMessage;
struct MessageHandlerEntry;

class LuaBehavior : public Behavior {
    KR_CLASS(LuaBehavior, Behavior)

    LuaBehavior() = default;
    ~LuaBehavior() override = default;

    // DynamicMessage to onDynamicMessage, never stopping the dispatch.
    static void registerMessageHandlers(std::vector<MessageHandlerEntry>& out);

    void attached(const class_base* initialData) override;
    void detached() override;
    virtual void onDynamicMessage(DynamicMessage* message);

    [[nodiscard]] const krlb::Ref& getLua() const { return m_table; }
    void setLua(krlb::Ref table) { m_table = std::move(table); }

private:
    krlb::Ref m_table;
};

}  // namespace engine::hydra
