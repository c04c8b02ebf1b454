#pragma once
// A message that carries a script table: what scripts send to game objects, handled by the script
// behaviours. Copies refer to the same table; each holds a reference of its own, released with it.

#include <utility>

#include "engine/hydra/Message.h"
#include "krlb/Ref.h"

namespace engine::hydra {

class DynamicMessage : public Message {
    KR_CLASS(DynamicMessage, Message)

    DynamicMessage() = default;
    explicit DynamicMessage(krlb::Ref table) : m_table(std::move(table)) {}

    [[nodiscard]] const krlb::Ref& getTable() const { return m_table; }

private:
    krlb::Ref m_table;
};

}  // namespace engine::hydra
