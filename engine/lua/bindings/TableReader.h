#pragma once
// Reads the fields of a script table that a binding takes as a record (an actor description, texture
// options), as the engine's record readers do: each field is looked up as scripts read it
// (metamethods included, protected: an error goes to the script-error callback and the field reads
// as nil), and a field is present when its value is not nil. Each read answers nothing for an absent
// field, the value for a present field of its kind, and `otherwise` for a present field of another
// kind, so that a reader can start its record from the defaults and keep them for absent fields.

#include <optional>
#include <string>

#include <lua.hpp>

#include "krlb/Krlb.h"

namespace engine::lua {

// A new empty table, sized for `fields` named fields, in which a binding hands a record back.
[[nodiscard]] krlb::Ref newRecordTable(lua_State* L, int fields);

class TableReader {
public:
    // The table at `index`; a value that is no table has no fields.
    TableReader(lua_State* L, int index);

    [[nodiscard]] bool has(const char* name) const;
    // Strings only (a number is of another kind).
    [[nodiscard]] std::optional<std::string> string(const char* name,
                                                    const std::string& otherwise = {}) const;
    // Booleans only.
    [[nodiscard]] std::optional<bool> boolean(const char* name, bool otherwise = false) const;
    // Numbers and strings that convert to numbers.
    [[nodiscard]] std::optional<double> number(const char* name, double otherwise = 0.0) const;
    // A value of exactly T's class (not of a class derived from it), copied out.
    template <class T>
    [[nodiscard]] std::optional<T> exactly(const char* name, const T& otherwise) const {
        if (!push(name)) {
            return std::nullopt;
        }
        const T value =
            krlb::is<krlb::Exactly<T>>(m_L, -1) ? krlb::check<krlb::Exactly<T>>(m_L, -1) : otherwise;
        lua_pop(m_L, 1);
        return value;
    }

    // The field's value when it holds one of the kind; nothing when it is absent or of another kind.
    [[nodiscard]] std::optional<double> numberOf(const char* name) const;
    // Strings only (a number is of another kind).
    [[nodiscard]] std::optional<std::string> stringOf(const char* name) const;
    template <class T>
    [[nodiscard]] std::optional<T> exactlyOf(const char* name) const {
        return push(name) ? popExactly<T>() : std::nullopt;
    }
    // The same for the element at `position` of the table's array part, read raw (no metamethods).
    [[nodiscard]] std::optional<double> numberAt(int position) const;
    template <class T>
    [[nodiscard]] std::optional<T> exactlyAt(int position) const {
        return pushElement(position) ? popExactly<T>() : std::nullopt;
    }

private:
    // The value on top, taken off, when it is exactly a T.
    template <class T>
    [[nodiscard]] std::optional<T> popExactly() const {
        std::optional<T> value;
        if (krlb::is<krlb::Exactly<T>>(m_L, -1)) {
            value = krlb::check<krlb::Exactly<T>>(m_L, -1);
        }
        lua_pop(m_L, 1);
        return value;
    }
    // The value on top, taken off, when it is a number or a string that converts to one.
    [[nodiscard]] std::optional<double> popNumber() const;
    [[nodiscard]] bool pushElement(int position) const;
    // Pushes the field and answers true when it is present; pushes nothing otherwise.
    [[nodiscard]] bool push(const char* name) const;

    lua_State* m_L;
    int m_index;
};

}  // namespace engine::lua
