#pragma once
// A localized string nested in another, as an argument's value.

#include "engine/localization/LocaleNode.h"
#include "engine/localization/lstring.h"

namespace engine::localization {

class LStringNode : public LocaleNode {
    KR_CLASS(LStringNode, LocaleNode)

    explicit LStringNode(const lstring& string);

    // Holds a copy of the string (copy construction: text shared, arguments cloned).
    [[nodiscard]] std::shared_ptr<LocaleNode> clone() const override;
    void appendTo(std::vector<std::uint32_t>& out) const override;
    [[nodiscard]] std::size_t getLength() const override;
    void resize(std::size_t count) override;

    [[nodiscard]] const lstring& getString() const { return m_string; }

private:
    lstring m_string;
};

}  // namespace engine::localization
