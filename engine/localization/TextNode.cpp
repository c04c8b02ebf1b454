#include "engine/localization/TextNode.h"

KR_CLASS_IMPL(engine::localization::TextNode, engine::localization::LocaleNode,
              "engine::localization::TextNode")

namespace engine::localization {

TextNode::TextNode(std::vector<std::uint32_t> text) : m_text(std::move(text)) {}

std::shared_ptr<LocaleNode> TextNode::clone() const {
    return std::make_shared<TextNode>(m_text);
}

void TextNode::appendTo(std::vector<std::uint32_t>& out) const {
    out.insert(out.end(), m_text.begin(), m_text.end());
}

void TextNode::resize(std::size_t count) {
    if (count < m_text.size()) {
        m_text.resize(count);
    }
}

}  // namespace engine::localization
