#pragma once
// A field name interned once in a VM. Native code that reads the same fields of script tables
// every frame looks them up with a Key: the VM's string is made once and kept alive here, so a read
// neither hashes the name again nor makes garbage.

#include <string>

#include "krlb/Ref.h"

namespace krlb {

class Key {
public:
    Key() = default;
    // The name `name` in the VM of `L`; empty when `name` is null or the VM is closed.
    Key(lua_State* L, const char* name);

    [[nodiscard]] const Ref& value() const { return m_value; }
    [[nodiscard]] const std::string& name() const { return m_name; }
    [[nodiscard]] bool empty() const { return m_value.empty(); }
    explicit operator bool() const { return !empty(); }

private:
    Ref m_value;
    std::string m_name;
};

}  // namespace krlb
