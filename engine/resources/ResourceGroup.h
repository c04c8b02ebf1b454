#pragma once
// A collection of the resources filed while it is registered with the manager whose URI matches its
// patterns, so that they can be unloaded together. Patterns are the engine's regular expressions and
// must match the whole scheme or path. A group only collects: it never keeps a resource alive, and
// members that have died stay listed until the group goes.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/regex/CompiledRegex.h"

namespace engine {

class Resource;
class URI;

class ResourceGroup {
public:
    // A scheme pattern that does not compile is reported and leaves the group matching every resource.
    explicit ResourceGroup(const std::string& schemeRegex);
    // An empty path pattern matches every path; one that does not compile is reported and then
    // matches every path as well.
    ResourceGroup(const std::string& schemeRegex, const std::string& pathRegex);
    ResourceGroup(const ResourceGroup&) = delete;
    ResourceGroup& operator=(const ResourceGroup&) = delete;
    ~ResourceGroup();

    // No duplicate check: a resource added twice is listed twice.
    void addResource(const std::shared_ptr<Resource>& resource);

    // Whether a resource of this URI belongs here. Not const: the expressions keep their last match.
    [[nodiscard]] bool matches(const URI& uri);

    [[nodiscard]] const std::vector<std::weak_ptr<Resource>>& getMembers() const { return m_members; }
    [[nodiscard]] const std::string& getSchemePattern() const { return m_scheme_pattern; }
    [[nodiscard]] const std::string& getPathPattern() const { return m_path_pattern; }

private:
    regex::CompiledRegexPtr m_scheme_regex;
    regex::CompiledRegexPtr m_path_regex;
    std::string m_scheme_pattern;
    std::string m_path_pattern;
    std::vector<std::weak_ptr<Resource>> m_members;
};

}  // namespace engine
