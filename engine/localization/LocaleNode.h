#pragma once
// A piece of a localized string: literal text, an argument placeholder or a nested string. Nodes are
// shared between strings (see lstring), so a node that more than one string holds is never changed
// through one of them: a string clones it first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/casting/ClassInfo.h"

namespace engine::localization {

class LocaleNode : public class_base {
    KR_CLASS(LocaleNode, class_base)

    ~LocaleNode() override;

    // A new node equal to this one that shares nothing that may change later.
    [[nodiscard]] virtual std::shared_ptr<LocaleNode> clone() const = 0;
    virtual void appendTo(std::vector<std::uint32_t>& out) const = 0;
    // The number of code points appendTo gives.
    [[nodiscard]] virtual std::size_t getLength() const = 0;
    // Keeps the first `count` code points; a count at or above the length changes nothing.
    virtual void resize(std::size_t count) = 0;

protected:
    LocaleNode() = default;
    LocaleNode(const LocaleNode&) = default;
    LocaleNode& operator=(const LocaleNode&) = default;
};

}  // namespace engine::localization
