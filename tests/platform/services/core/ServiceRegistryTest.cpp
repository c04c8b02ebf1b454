/*
 * Checks the process-wide table of service factories and the helper that copies facets by name.
 * The factories built here make services that carry a number, so looking a factory up, running it
 * and reading the number back tells which registration won. Two registrations happen during static
 * initialization, before a test body runs, and the others inside the first test. They all land in
 * one shared registry, so a name used here must not be registered elsewhere in the same program.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "platform/services/core/ServiceRegistry.h"

namespace {

using platform::services::Facet;
using platform::services::FacetMap;
using platform::services::Service;
using platform::services::ServiceFactory;
using platform::services::ServiceMap;
using platform::services::ServiceRegistry;

class Tagged : public Service {
public:
    explicit Tagged(int tag) : m_tag(tag) {}
    [[nodiscard]] int tag() const { return m_tag; }

private:
    int m_tag;
};

class NamedFacet : public Facet {};

[[nodiscard]] ServiceFactory makesTagged(int tag) {
    return [tag](const ServiceMap&, FacetMap&, const platform::serialization::JsonObject*) {
        return std::make_unique<Tagged>(tag);
    };
}

// Gives -1 both when the name has no factory and when the service made is not a Tagged, so tags
// used in these tests must stay non-negative to be told apart from a failure.
[[nodiscard]] int tagMadeBy(const std::string& name) {
    const ServiceFactory* factory = ServiceRegistry::instance().findFactory(name);
    if (factory == nullptr) {
        return -1;
    }
    FacetMap facets;
    const std::unique_ptr<Service> service = (*factory)({}, facets, nullptr);
    const auto* tagged = dynamic_cast<const Tagged*>(service.get());
    return tagged != nullptr ? tagged->tag() : -1;
}

// Objects at namespace scope are initialized from top to bottom within one file, so tag 7 is
// registered ahead of tag 8 under the same name. Swapping these two definitions would break the
// expectation of 7 below.
const platform::services::ServiceFactoryRegistration kStatic("registry_static", makesTagged(7));

const platform::services::ServiceFactoryRegistration kStaticSecond("registry_static", makesTagged(8));

// The first factory under a name keeps it, whichever unit registered later; the refusal is printed
// and remembered once for the name, so that the service manager can print it again.
TEST(ServiceRegistry, TheFirstFactoryUnderANameKeepsItAndLaterOnesAreRefusedWithAWarning) {
    EXPECT_EQ(tagMadeBy("registry_static"), 7);
    EXPECT_EQ(ServiceRegistry::instance().findFactory("registry_absent"), nullptr);

    const dbg::PrintCapture capture;
    EXPECT_TRUE(platform::services::registerServiceFactory("registry_twice", makesTagged(1)));
    EXPECT_FALSE(platform::services::registerServiceFactory("registry_twice", makesTagged(2)));
    EXPECT_FALSE(platform::services::registerServiceFactory("registry_twice", makesTagged(3)));
    EXPECT_EQ(tagMadeBy("registry_twice"), 1);
    EXPECT_TRUE(
        capture.contains("ServiceRegistry::registerFactory - WARNING - a second factory for the service "
                         "\"registry_twice\" was refused; the one registered first makes it"));
    const std::vector<std::string> refused = ServiceRegistry::instance().getRefusedNames();
    // Two refusals, tags 2 and 3, still leave one entry for the name.
    EXPECT_EQ(std::count(refused.begin(), refused.end(), "registry_twice"), 1);
    EXPECT_EQ(std::count(refused.begin(), refused.end(), "registry_static"), 1);

    // The second "registry_static" was refused before the test started, so finding its warning in
    // this new capture shows that it is printed again from the remembered names.
    const dbg::PrintCapture again;
    ServiceRegistry::instance().reportRefusals();
    EXPECT_TRUE(again.contains("a second factory for the service \"registry_static\" was refused"));
    EXPECT_EQ(&ServiceRegistry::instance(), &ServiceRegistry::instance());
}

TEST(ServiceRegistry, SelectFacetsCopiesNamedFacetsInOrderWithoutReplacing) {
    const auto a = std::make_shared<NamedFacet>();
    const auto b = std::make_shared<NamedFacet>();
    const auto kept = std::make_shared<NamedFacet>();
    const FacetMap all = {{"a", a}, {"b", b}};

    struct Case {
        std::vector<std::string> names;
        FacetMap before;
        FacetMap after;
    };
    // A repeated name is copied once and an unknown one is skipped. In the third case "b" is asked
    // for but already present, so the entry stays the kept facet and only "a" is added.
    const std::vector<Case> cases = {
        {{"a", "x", "a"}, {}, {{"a", a}}},
        {{}, {{"b", kept}}, {{"b", kept}}},
        {{"b", "a"}, {{"b", kept}}, {{"a", a}, {"b", kept}}},
        {{"x", "y"}, {}, {}},
    };
    for (const Case& c : cases) {
        FacetMap out = c.before;
        platform::services::selectFacets(all, c.names, out);
        EXPECT_EQ(out, c.after) << c.names.size() << " names";
    }
}

}  // namespace
