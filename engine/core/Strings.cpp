#include "engine/core/Strings.h"

#include <algorithm>
#include <cstdio>

namespace engine::strings {

namespace {

constexpr std::size_t npos = std::string_view::npos;

std::size_t normalise(std::int32_t position, std::size_t length) {
    const auto n = static_cast<std::int64_t>(length);
    std::int64_t p = position;
    if (p < 0) {
        p += n;
    }
    return static_cast<std::size_t>(std::clamp<std::int64_t>(p, 0, n));
}

// The "C" locale's white space; spelled out so that no locale can change how text splits.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// find on positions that are already normalised.
std::size_t findFrom(std::string_view text, std::string_view sub, std::size_t start, std::size_t end) {
    const std::size_t position = text.find(sub, start);
    return position < end ? position : npos;
}

void splitOnWhiteSpace(std::string_view text, std::vector<std::string>& out, std::int64_t limit) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        while (i < n && isSpace(text[i])) {
            ++i;
        }
        if (i == n) {
            return;
        }
        if (limit < 1) {
            out.emplace_back(text.substr(i));
            return;
        }
        std::size_t j = i;
        while (j < n && !isSpace(text[j])) {
            ++j;
        }
        out.emplace_back(text.substr(i, j - i));
        --limit;
        i = j;
    }
}

std::string& sharedText() {
    // Never destroyed, so that formatting stays usable from other static destructors.
    static std::string* const text = new std::string;
    return *text;
}

}  // namespace

void split(std::string_view text, std::vector<std::string>& out, std::string_view separator,
           std::int32_t maxsplit) {
    out.clear();
    std::int64_t limit = maxsplit < 0 ? std::int64_t{kEnd} : std::int64_t{maxsplit};
    if (separator.empty()) {
        splitOnWhiteSpace(text, out, limit);
        return;
    }
    if (text.size() < separator.size()) {
        out.emplace_back(text);
        return;
    }
    std::size_t p = 0;
    for (std::size_t q = text.find(separator); q != npos && limit >= 1; q = text.find(separator, p)) {
        out.emplace_back(text.substr(p, q - p));
        --limit;
        p = q + separator.size();
    }
    out.emplace_back(text.substr(p));
}

std::int32_t find(std::string_view text, std::string_view sub, std::int32_t start, std::int32_t end) {
    const std::size_t position =
        findFrom(text, sub, normalise(start, text.size()), normalise(end, text.size()));
    return position == npos ? -1 : static_cast<std::int32_t>(position);
}

std::int32_t rfind(std::string_view text, std::string_view sub, std::int32_t start, std::int32_t end) {
    const std::size_t position = text.rfind(sub, normalise(end, text.size()));
    if (position == npos || position < normalise(start, text.size())) {
        return -1;
    }
    return static_cast<std::int32_t>(position);
}

bool endswith(std::string_view text, std::string_view suffix, std::int32_t start, std::int32_t end) {
    if (start > 0 && static_cast<std::size_t>(start) > text.size()) {
        return false;
    }
    const std::size_t from = normalise(start, text.size());
    const std::size_t to = normalise(end, text.size());
    if (to < from || to - from < suffix.size()) {
        return false;
    }
    return text.substr(to - suffix.size(), suffix.size()) == suffix;
}

std::int32_t count(std::string_view text, std::string_view sub, std::int32_t start, std::int32_t end) {
    // An empty sub would be found again at the same place for ever.
    if (sub.empty()) {
        return 0;
    }
    const std::size_t to = normalise(end, text.size());
    std::int32_t found = 0;
    for (std::size_t p = findFrom(text, sub, normalise(start, text.size()), to); p != npos;
         p = findFrom(text, sub, p + sub.size(), to)) {
        ++found;
    }
    return found;
}

std::string replace(std::string_view text, std::string_view oldText, std::string_view newText,
                    std::int32_t count) {
    if (oldText.empty()) {
        return std::string(text);
    }
    // Built piece by piece from the original: searching on after the inserted text is the same as
    // searching the rest of the original, and nothing is moved twice.
    std::string result;
    result.reserve(text.size());
    std::size_t p = 0;
    for (std::int32_t made = 0; count < 0 || made < count; ++made) {
        const std::size_t q = findFrom(text, oldText, p, npos);
        if (q == npos) {
            break;
        }
        result.append(text.substr(p, q - p)).append(newText);
        p = q + oldText.size();
    }
    result.append(text.substr(p));
    return result;
}

std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return result;
}

const std::string& format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string& text = vformat(format, args);
    va_end(args);
    return text;
}

const std::string& vformat(const char* format, va_list args) {
    std::string& text = sharedText();
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        return text;
    }
    // Shrinking keeps the storage, so repeated formatting allocates only when the text grows.
    text.resize(static_cast<std::size_t>(length));
    if (length == 0) {
        return text;
    }
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

}  // namespace engine::strings
