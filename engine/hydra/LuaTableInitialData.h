#pragma once
// The initial data with which a script hands a table to a behaviour it adds: the behaviour takes a
// reference of its own to the table when it is attached. Lives only for the call that adds the
// component.

#include <utility>

#include "engine/core/casting/ClassInfo.h"
#include "krlb/Ref.h"

namespace engine::hydra {

class LuaTableInitialData : public class_base {
    KR_CLASS(LuaTableInitialData, class_base)

    LuaTableInitialData() = default;
    explicit LuaTableInitialData(krlb::Ref table) : m_table(std::move(table)) {}

    [[nodiscard]] const krlb::Ref& getTable() const { return m_table; }

private:
    krlb::Ref m_table;
};

}  // namespace engine::hydra
