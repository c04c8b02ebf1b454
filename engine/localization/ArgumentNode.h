#pragma once
// A numbered placeholder ("%1") of a localized string and the value set for it, if any. Without a
// value it renders nothing.

#include "engine/localization/LocaleNode.h"

namespace engine::localization {

class ArgumentNode : public LocaleNode {
    KR_CLASS(ArgumentNode, LocaleNode)

    explicit ArgumentNode(std::int32_t index);
    ArgumentNode(std::int32_t index, std::shared_ptr<LocaleNode> value);

    // The same index, and a clone of the value when there is one.
    [[nodiscard]] std::shared_ptr<LocaleNode> clone() const override;
    void appendTo(std::vector<std::uint32_t>& out) const override;
    [[nodiscard]] std::size_t getLength() const override;
    // Shortens the value, cloning it first when another node shares it.
    void resize(std::size_t count) override;

    [[nodiscard]] std::int32_t getIndex() const { return m_index; }
    [[nodiscard]] const std::shared_ptr<LocaleNode>& getValue() const { return m_value; }
    void setValue(std::shared_ptr<LocaleNode> value) { m_value = std::move(value); }

private:
    std::int32_t m_index;
    std::shared_ptr<LocaleNode> m_value;
};

}  // namespace engine::localization
