#pragma once
// A localized string: text held as Unicode code points and built from nodes (literal text, numbered
// argument placeholders "%1", "%2", ... that callers fill later, nested strings). Made from a key of
// the asset databases' localization tables or from text; either way the text is scanned for
// placeholders:
//
// - "%" followed by decimal digits is a placeholder, unless a backslash comes right before the "%";
//   the number the digits write is its index (leading zeros allowed; a number past 32 bits keeps its
//   low 32 bits, read as a signed index). A backslash before "%" is dropped from the text, so "\%1"
//   reads as the text "%1"; no other escape exists.
// - Only the first placeholder of a number (in this string's own nodes, not in nested ones) receives
//   values; setting a value again replaces the earlier one; an unset placeholder renders nothing.
//
// Sharing: copy construction shares the text nodes and clones the others, so arguments set later on
// the copy and on its source stay apart; assignment shares every node, arguments included. Nodes are
// copied on write: resize never shortens a node that another string also holds, but gives this string
// a shortened copy of it instead.
//
// Main thread only (the key constructor and number arguments ask the asset database registry).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/casting/ClassInfo.h"
#include "engine/localization/ArgumentValue.h"
#include "engine/localization/FormatOptions.h"

namespace platform::str {
class EncodedString;
}

namespace engine::localization {

class LocaleNode;
class ArgumentNode;

class lstring : public class_base {
    KR_CLASS(lstring, class_base)

    lstring();
    // The text of the localization table's key (the newest mounted database that has it); no nodes
    // when no database has it.
    explicit lstring(const std::string& key);
    // UTF-8 text, converted by the platform's string layer; no nodes when it does not convert.
    explicit lstring(const platform::str::EncodedString& text);
    lstring(const lstring& other);
    lstring& operator=(const lstring& other);
    lstring(lstring&& other) noexcept;
    lstring& operator=(lstring&& other) noexcept;
    ~lstring() override;

    // UTF-8 decoded up to its first ill-formed sequence.
    [[nodiscard]] static lstring fromUtf8(const std::string& utf8);
    // Each byte one code point (bytes above 0x7F as the Latin-1 characters of those numbers).
    [[nodiscard]] static lstring fromBytes(const std::string& bytes);
    [[nodiscard]] static lstring fromCodePoints(std::span<const std::uint32_t> codePoints);

    // The argument's value becomes the UTF-8 text (decoded up to its first ill-formed sequence).
    void setArgument(int index, const std::string& utf8);
    void setArgument(int index, const ArgumentValue& value, const FormatOptions& options = FormatOptions());
    // A copy of `other` (copy construction), so later changes to `other` do not show here.
    void setArgument(int index, const lstring& other);

    // This string's first placeholder of the number, or null.
    [[nodiscard]] ArgumentNode* findArgument(int index) const;

    [[nodiscard]] std::size_t getLength() const;
    void appendTo(std::vector<std::uint32_t>& out) const;
    [[nodiscard]] platform::str::EncodedString toUtf8() const;
    // The rendered text as UTF-8 bytes; empty when it holds no valid Unicode text.
    [[nodiscard]] std::string toUtf8String() const;
    // Keeps the first `count` code points for good: removed nodes do not come back, and placeholders
    // whose nodes were removed can no longer be set.
    void resize(std::size_t count);

    // No operation sets it yet; scripts read it as "is_invalid".
    [[nodiscard]] bool isInvalid() const { return m_invalid; }
    [[nodiscard]] const std::vector<std::shared_ptr<LocaleNode>>& getNodes() const { return m_nodes; }

private:
    void parse(std::span<const std::uint32_t> text);
    void setValue(int index, std::shared_ptr<LocaleNode> value);

    std::vector<std::shared_ptr<LocaleNode>> m_nodes;
    bool m_invalid = false;
};

}  // namespace engine::localization
