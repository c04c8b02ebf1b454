#pragma once
// Literal text of a localized string.

#include "engine/localization/LocaleNode.h"

namespace engine::localization {

class TextNode : public LocaleNode {
    KR_CLASS(TextNode, LocaleNode)

    TextNode() = default;
    explicit TextNode(std::vector<std::uint32_t> text);

    [[nodiscard]] std::shared_ptr<LocaleNode> clone() const override;
    void appendTo(std::vector<std::uint32_t>& out) const override;
    [[nodiscard]] std::size_t getLength() const override { return m_text.size(); }
    void resize(std::size_t count) override;

    [[nodiscard]] const std::vector<std::uint32_t>& getText() const { return m_text; }

private:
    std::vector<std::uint32_t> m_text;
};

}  // namespace engine::localization
