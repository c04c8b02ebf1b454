#include "engine/localization/lstring.h"

#include "engine/files/Archon.h"
#include "engine/localization/ArgumentNode.h"
#include "engine/localization/LStringNode.h"
#include "engine/localization/NumberFormat.h"
#include "engine/localization/TextNode.h"
#include "engine/localization/Utf8.h"
#include "platform/str/EncodedString.h"

KR_CLASS_IMPL(engine::localization::lstring, engine::class_base, "engine::localization::lstring")

namespace engine::localization {

namespace {

constexpr std::uint32_t kPercent = 0x25;
constexpr std::uint32_t kBackslash = 0x5C;

bool isDigit(std::uint32_t c) {
    return c >= '0' && c <= '9';
}

// q[first] to q[last], a backslash dropped where a "%" follows it within the range.
std::shared_ptr<TextNode> textNode(std::span<const std::uint32_t> q, std::size_t first, std::size_t end) {
    std::vector<std::uint32_t> text;
    text.reserve(end - first);
    for (std::size_t k = first; k < end; ++k) {
        if (q[k] == kBackslash && k + 1 < end && q[k + 1] == kPercent) {
            continue;
        }
        text.push_back(q[k]);
    }
    return std::make_shared<TextNode>(std::move(text));
}

std::vector<std::uint32_t> decodeLittleEndian(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint32_t> codePoints(bytes.size() / 4);
    for (std::size_t i = 0; i < codePoints.size(); ++i) {
        const std::uint8_t* b = bytes.data() + i * 4;
        codePoints[i] = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8U) | (std::uint32_t{b[2]} << 16U) |
                        (std::uint32_t{b[3]} << 24U);
    }
    return codePoints;
}

}  // namespace

lstring::lstring() = default;

lstring::lstring(const std::string& key) {
    const auto text = Archon::instance().getLocalizedString(key);
    if (text) {
        parse(*text);
    }
}

lstring::lstring(const platform::str::EncodedString& text) {
    const std::vector<std::uint8_t> bytes = text.getBytes(platform::str::encodingUtf32LittleEndian);
    if (bytes.size() % 4 == 0) {
        parse(decodeLittleEndian(bytes));
    }
}

lstring::lstring(const lstring& other) : class_base(other), m_invalid(other.m_invalid) {
    m_nodes.reserve(other.m_nodes.size());
    for (const auto& node : other.m_nodes) {
        m_nodes.push_back(TextNode::fast_cast(node.get()) != nullptr ? node : node->clone());
    }
}

lstring& lstring::operator=(const lstring& other) {
    if (this != &other) {
        m_nodes = other.m_nodes;
        m_invalid = other.m_invalid;
    }
    return *this;
}

lstring::lstring(lstring&& other) noexcept = default;
lstring& lstring::operator=(lstring&& other) noexcept = default;
lstring::~lstring() = default;

lstring lstring::fromUtf8(const std::string& utf8) {
    std::vector<std::uint32_t> codePoints;
    (void)decodeUtf8(utf8, codePoints);
    return fromCodePoints(codePoints);
}

lstring lstring::fromBytes(const std::string& bytes) {
    std::vector<std::uint32_t> codePoints(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        codePoints[i] = static_cast<unsigned char>(bytes[i]);
    }
    return fromCodePoints(codePoints);
}

lstring lstring::fromCodePoints(std::span<const std::uint32_t> codePoints) {
    lstring result;
    result.parse(codePoints);
    return result;
}

void lstring::parse(std::span<const std::uint32_t> q) {
    m_nodes.clear();
    const std::size_t n = q.size();
    if (n == 0) {
        return;
    }
    struct Placeholder {
        std::size_t first;
        std::size_t end;  // one past the last digit
        std::uint32_t number;
    };
    std::vector<Placeholder> placeholders;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (q[i] != kPercent || !isDigit(q[i + 1]) || (i > 0 && q[i - 1] == kBackslash)) {
            continue;
        }
        std::size_t end = i + 1;
        std::uint32_t number = 0;
        // Read as a 32-bit unsigned number: digits past its range wrap.
        while (end < n && isDigit(q[end])) {
            number = number * 10U + (q[end] - '0');
            ++end;
        }
        placeholders.push_back({i, end, number});
    }
    if (placeholders.empty()) {
        m_nodes.push_back(textNode(q, 0, n));
        return;
    }
    if (placeholders.front().first > 0) {
        m_nodes.push_back(textNode(q, 0, placeholders.front().first));
    }
    for (std::size_t k = 0; k < placeholders.size(); ++k) {
        m_nodes.push_back(std::make_shared<ArgumentNode>(static_cast<std::int32_t>(placeholders[k].number)));
        if (k + 1 < placeholders.size()) {
            m_nodes.push_back(textNode(q, placeholders[k].end, placeholders[k + 1].first));
        }
    }
    if (placeholders.back().end < n) {
        m_nodes.push_back(textNode(q, placeholders.back().end, n));
    }
}

ArgumentNode* lstring::findArgument(int index) const {
    for (const auto& node : m_nodes) {
        auto* argument = ArgumentNode::fast_cast(node.get());
        if (argument != nullptr && argument->getIndex() == index) {
            return argument;
        }
    }
    return nullptr;
}

void lstring::setValue(int index, std::shared_ptr<LocaleNode> value) {
    ArgumentNode* argument = findArgument(index);
    if (argument != nullptr) {
        argument->setValue(std::move(value));
    }
}

void lstring::setArgument(int index, const std::string& utf8) {
    if (findArgument(index) == nullptr) {
        return;
    }
    std::vector<std::uint32_t> codePoints;
    (void)decodeUtf8(utf8, codePoints);
    setValue(index, std::make_shared<TextNode>(std::move(codePoints)));
}

void lstring::setArgument(int index, const ArgumentValue& value, const FormatOptions& options) {
    if (findArgument(index) == nullptr) {
        return;
    }
    const std::string text = formatNumber(value, options);
    setValue(index, std::make_shared<TextNode>(std::vector<std::uint32_t>(text.begin(), text.end())));
}

void lstring::setArgument(int index, const lstring& other) {
    if (findArgument(index) == nullptr) {
        return;
    }
    setValue(index, std::make_shared<LStringNode>(other));
}

std::size_t lstring::getLength() const {
    std::size_t length = 0;
    for (const auto& node : m_nodes) {
        length += node->getLength();
    }
    return length;
}

void lstring::appendTo(std::vector<std::uint32_t>& out) const {
    for (const auto& node : m_nodes) {
        node->appendTo(out);
    }
}

platform::str::EncodedString lstring::toUtf8() const {
    std::vector<std::uint32_t> codePoints;
    appendTo(codePoints);
    std::vector<std::uint8_t> bytes(codePoints.size() * 4);
    for (std::size_t i = 0; i < codePoints.size(); ++i) {
        for (unsigned k = 0; k < 4; ++k) {
            bytes[i * 4 + k] = static_cast<std::uint8_t>(codePoints[i] >> (8U * k));
        }
    }
    return {bytes, platform::str::encodingUtf32LittleEndian};
}

std::string lstring::toUtf8String() const {
    const std::vector<std::uint8_t> bytes = toUtf8().getBytes(platform::str::encodingUtf8);
    return {bytes.begin(), bytes.end()};
}

void lstring::resize(std::size_t count) {
    std::size_t total = 0;
    for (auto node = m_nodes.begin(); node != m_nodes.end(); ++node) {
        const std::size_t length = (*node)->getLength();
        if (total + length > count) {
            // Another string may hold this node (copies share text, assignment shares everything):
            // shorten a copy of our own instead.
            if (node->use_count() > 1) {
                *node = (*node)->clone();
            }
            (*node)->resize(count - total);
            m_nodes.erase(node + 1, m_nodes.end());
            return;
        }
        total += length;
    }
}

}  // namespace engine::localization
