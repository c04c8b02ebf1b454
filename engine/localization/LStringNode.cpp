#include "engine/localization/LStringNode.h"

KR_CLASS_IMPL(engine::localization::LStringNode, engine::localization::LocaleNode,
              "engine::localization::LStringNode")

namespace engine::localization {

LStringNode::LStringNode(const lstring& string) : m_string(string) {}

std::shared_ptr<LocaleNode> LStringNode::clone() const {
    return std::make_shared<LStringNode>(m_string);
}

void LStringNode::appendTo(std::vector<std::uint32_t>& out) const {
    m_string.appendTo(out);
}

std::size_t LStringNode::getLength() const {
    return m_string.getLength();
}

void LStringNode::resize(std::size_t count) {
    m_string.resize(count);
}

}  // namespace engine::localization
