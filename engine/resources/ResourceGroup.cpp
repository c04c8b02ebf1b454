#include "engine/resources/ResourceGroup.h"

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"

namespace engine {

namespace {

// `form` names the constructor in the message: "scheme_regex" or "scheme_path".
regex::CompiledRegexPtr compileOrReport(const std::string& pattern, const char* form) {
    const char* error = nullptr;
    regex::CompiledRegexPtr expression = regex::compile(pattern.c_str(), &error);
    if (!expression) {
        dbg::print("ResourceGroup::ResourceGroup(%s) - error compiling regex: '%s'", form,
                   error != nullptr ? error : "");
    }
    return expression;
}

// The matcher reads zero-terminated text, which would end a text with a zero byte early; such a
// text matches nothing rather than its first part. A text the pattern could not decide on is no
// member: the group says so.
bool matchesWhole(regex::CompiledRegex& expression, const std::string& text, const URI& uri) {
    if (text.find('\0') != std::string::npos) {
        return false;
    }
    const regex::Result result = regex::match(expression, text.c_str());
    if (result.gaveUp()) {
        dbg::print(
            "ResourceGroup::matches - WARNING - '%.80s' left out: the group's pattern could not decide on it",
            uri.getURI().c_str());
    }
    return result.matched();
}

}  // namespace

ResourceGroup::ResourceGroup(const std::string& schemeRegex)
    : m_scheme_regex(compileOrReport(schemeRegex, "scheme_regex")), m_scheme_pattern(schemeRegex) {}

ResourceGroup::ResourceGroup(const std::string& schemeRegex, const std::string& pathRegex)
    : ResourceGroup(schemeRegex) {
    m_path_pattern = pathRegex;
    if (!pathRegex.empty()) {
        m_path_regex = compileOrReport(pathRegex, "scheme_path");
    }
}

ResourceGroup::~ResourceGroup() = default;

void ResourceGroup::addResource(const std::shared_ptr<Resource>& resource) {
    m_members.emplace_back(resource);
}

bool ResourceGroup::matches(const URI& uri) {
    if (!m_scheme_regex) {
        return true;
    }
    if (!matchesWhole(*m_scheme_regex, uri.scheme(), uri)) {
        return false;
    }
    return !m_path_regex || matchesWhole(*m_path_regex, uri.path(), uri);
}

}  // namespace engine
