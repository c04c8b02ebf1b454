#include "engine/localization/ArgumentNode.h"

KR_CLASS_IMPL(engine::localization::ArgumentNode, engine::localization::LocaleNode,
              "engine::localization::ArgumentNode")

namespace engine::localization {

ArgumentNode::ArgumentNode(std::int32_t index) : m_index(index) {}

ArgumentNode::ArgumentNode(std::int32_t index, std::shared_ptr<LocaleNode> value)
    : m_index(index), m_value(std::move(value)) {}

std::shared_ptr<LocaleNode> ArgumentNode::clone() const {
    return std::make_shared<ArgumentNode>(m_index, m_value ? m_value->clone() : nullptr);
}

void ArgumentNode::appendTo(std::vector<std::uint32_t>& out) const {
    if (m_value) {
        m_value->appendTo(out);
    }
}

std::size_t ArgumentNode::getLength() const {
    return m_value ? m_value->getLength() : 0;
}

void ArgumentNode::resize(std::size_t count) {
    if (!m_value || count >= m_value->getLength()) {
        return;
    }
    if (m_value.use_count() > 1) {
        m_value = m_value->clone();
    }
    m_value->resize(count);
}

}  // namespace engine::localization
