#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/BasicResourceLoader.h"
#include "engine/resources/GPUProgramResource.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialProperties.h"
#include "engine/resources/Resource.h"
#include "engine/resources/Resources.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/krlb/hostile/HostileValues.h"
#include "tests/support/RecordingMaterial.h"

// A resource class that no binding knows, made by a loader of the extension "probe": scripts see it
// as the GPUProgramResource it derives from. In a named namespace, as it is named by its class record.
namespace resource_bindings_test {

class ProbeResource : public engine::GPUProgramResource {
    KR_CLASS(ProbeResource, engine::GPUProgramResource)
    ProbeResource(engine::ResourceLoader* loader, engine::URI uri, engine::LoadOptions given, int* alive)
        : GPUProgramResource(loader, std::move(uri)), options(std::move(given)), m_alive(alive) {
        ++*m_alive;
    }
    ~ProbeResource() override { --*m_alive; }
    [[nodiscard]] bool isLinked() const override { return false; }
    engine::LoadOptions options;

private:
    int* m_alive;
};

class ProbeLoader final : public engine::BasicResourceLoader {
public:
    [[nodiscard]] engine::LoadResult load(engine::Resources& /*resources*/,
                                          const engine::ResourceFetchFunction& /*fetch*/,
                                          const engine::URI& requested, const engine::URI& /*file*/,
                                          const engine::LoadOptions& options,
                                          const engine::casting::class_info& /*wanted*/) override {
        ++loads;
        auto resource = std::make_shared<ProbeResource>(this, requested, options, &alive);
        made[requested.path()] = resource;
        return {resource, requested, nullptr, false, false};
    }
    std::map<std::string, std::weak_ptr<ProbeResource>> made;
    int loads = 0;
    int alive = 0;
};

}  // namespace resource_bindings_test

KR_CLASS_IMPL(resource_bindings_test::ProbeResource, engine::GPUProgramResource, "test::ProbeResource")

namespace kr::test {
namespace {

using resource_bindings_test::ProbeLoader;
using resource_bindings_test::ProbeResource;

// Made before the manager (which is made on first use), so that it outlives it.
ProbeLoader g_loader;

class ResourceBindingsTest : public BindingsTest {
protected:
    void SetUp() override {
        BindingsTest::SetUp();
        static const bool registered = [] {
            engine::Resources::instance().addLoader("probe", ProbeResource::staticClassInfo(), &g_loader, 0);
            return true;
        }();
        (void)registered;
        g_loader.loads = 0;
        ASSERT_EQ(run("R = Resources.get() P = GPUProgramResource.class_info()"), "");
    }
    void TearDown() override {
        BindingsTest::TearDown();
        engine::Resources::instance().unload("probe", ".*");
        engine::Resources::instance().unloadUnreferencedResources();
        EXPECT_EQ(g_loader.alive, 0);
    }

    // The last resource made for the path while anything holds it; asking the manager would file an
    // unloaded one again.
    static std::shared_ptr<ProbeResource> held(const std::string& path) {
        const auto found = g_loader.made.find(path);
        return found != g_loader.made.end() ? found->second.lock() : nullptr;
    }
};

TEST_F(ResourceBindingsTest, LoadGivesTheHeldResourceOfTheClassWithItsParameters) {
    expectResults({
        {"return R == Resources.get()", "true"},
        {"local a = R:load('probe://one.probe', P) return a.uri", "probe://one.probe"},
        {"return R:load('probe://one.probe', P) == R:load('probe://one.probe', P)", "true"},
        {"return R:load('probe://one.probe', P).handle == R:load('probe://one.probe', P).handle", "true"},
        // No loader makes a Material of a probe file, nor anything of an unknown extension.
        {"return R:load('probe://two.probe', Material.class_info())", "nil"},
        {"return R:load('probe://two.unknown', P)", "nil"},
        {"return Resource.fast_cast(R:load('probe://one.probe', P)).uri", "probe://one.probe"},
        {"return Resource.exact_cast(R:load('probe://one.probe', P))", "nil"},
        {"return GPUProgramResource.exact_cast(R:load('probe://one.probe', P))", "nil"},
        // Nothing loads as the bare base class.
        {"return R:load('probe://two.probe', Resource.class_info())", "nil"},
        {"return Material.fast_cast(R:load('probe://one.probe', P))", "nil"},
    });
    EXPECT_EQ(g_loader.loads, 1);  // one.probe once; no loader of materials or of the base is asked
    // Handles grow in the order the resources were made.
    EXPECT_EQ(eval("local a = R:load('probe://h1.probe', P) local b = R:load('probe://h2.probe', P) "
                   "return a.handle < b.handle"),
              "true");

    ASSERT_EQ(run("R:load('probe://params.probe', P, {mipmaps = true, format = '12', name = 'x', [1] = 5, t "
                  "= {}})"),
              "");
    const std::shared_ptr<ProbeResource> params = held("params.probe");
    ASSERT_NE(params, nullptr);
    std::vector<std::string> read;
    for (const auto& [key, value] : params->options) {
        std::string text = "?";
        if (const bool* b = std::get_if<bool>(&value)) {
            text = *b ? "true" : "false";
        } else if (const float* f = std::get_if<float>(&value)) {
            text = std::to_string(static_cast<int>(*f));
        } else if (const std::string* str = std::get_if<std::string>(&value)) {
            text = *str;
        } else if (const std::int32_t* i = std::get_if<std::int32_t>(&value)) {
            text = std::to_string(*i);
        }
        read.push_back(key + "=" + text);
    }
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (std::vector<std::string>{"format=12", "mipmaps=true", "name=x", "t=0"}));
    // A parameter argument of another type is ignored, and so is what follows it.
    ASSERT_EQ(run("R:load('probe://noparams.probe', P, 5, {a = 1})"), "");
    ASSERT_NE(held("noparams.probe"), nullptr);
    EXPECT_TRUE(held("noparams.probe")->options.empty());
}

TEST_F(ResourceBindingsTest, LoadChecksEachArgumentInTurn) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"R:load(5, P)", "bad argument 2.000000 to 'Resources::load' (string expected, got number)"},
        {"R:load('probe://a.probe')", "bad argument 3.000000 to 'Resources::load' (__class_info expected"},
        {"R:load('probe://a.probe', 'P')", "bad argument 3.000000"},
        {"R.load(5, 'probe://a.probe', P)", "bad argument 1.000000"},
        {"R:unload(5)", "no matching overload"},
        {"R:unload()", "no matching overload"},
        {"R:unload({})", "no matching overload"},
        {"ResourceGroup(5)", "no matching overloaded function"},
        {"ResourceGroup('a', 'b', 'c')", "no matching overloaded function"},
        // The typed loads are functions of their class tables: a colon puts the table first.
        {"Material:load('probe://a.probe')", "no matching overloaded function"},
    };
    for (const auto& [code, expected] : cases) {
        const std::string error = run(code);
        EXPECT_NE(error.find(expected), std::string::npos) << code << "\n  " << error;
    }
    EXPECT_EQ(g_loader.loads, 0);
}

// A script's value keeps its resource alive; unloading under it leaves the value reading as the
// unloaded resource, and the resource goes when the last value does.
TEST_F(ResourceBindingsTest, UnloadingUnderAScriptLeavesItsValueAliveUntilCollected) {
    ASSERT_EQ(run("a = R:load('probe://a.probe', P) R:unload(a)"), "");
    EXPECT_EQ(g_loader.alive, 1);
    EXPECT_EQ(eval("return a.uri"), "probe://a.probe");
    // The manager forgot it: loading again makes a new resource.
    EXPECT_EQ(eval("return R:load('probe://a.probe', P).handle ~= a.handle"), "true");
    ASSERT_EQ(run("a = nil"), "");
    collect();
    collect();
    EXPECT_EQ(g_loader.alive, 1);  // the new one, still filed

    // By URI while a script holds it: pending, and loading again promotes the same resource.
    ASSERT_EQ(run("b = R:load('probe://b.probe', P) handle = b.handle R:unload('probe://b.probe')"), "");
    EXPECT_NE(held("b.probe"), nullptr);
    EXPECT_EQ(eval("return R:load('probe://b.probe', P).handle == handle"), "true");

    // A cast keeps the resource alive like the value it was cast from.
    ASSERT_EQ(run("c = Resource.fast_cast(R:load('probe://c.probe', P)) R:unload('probe://c.probe')"), "");
    collect();
    EXPECT_EQ(eval("return c.uri"), "probe://c.probe");

    // Unloading everything leaves the script's values as they were.
    const int before = g_loader.alive;
    ASSERT_EQ(run("R:unloadAll()"), "");
    EXPECT_EQ(eval("return b.uri .. c.uri"), "probe://b.probeprobe://c.probe");
    ASSERT_EQ(run("b = nil c = nil"), "");
    collect();
    collect();
    EXPECT_EQ(g_loader.alive, before - 3);  // b, c and the second a.probe: only scripts held them
}

TEST_F(ResourceBindingsTest, UnloadFormsByPatternAndGroup) {
    ASSERT_EQ(run("R:load('probe://x1.probe', P) R:load('probe://x2.probe', P) R:load('probe://y.probe', P)"),
              "");
    collect();
    ASSERT_NE(held("x1.probe"), nullptr);
    {
        const dbg::PrintCapture capture;
        ASSERT_EQ(run("R:unload('probe', '(')"), "");
        ASSERT_EQ(capture.messages().size(), 1U);
        EXPECT_NE(capture.messages()[0].find("Resources::unload - error compiling regex"), std::string::npos);
    }
    EXPECT_NE(held("x1.probe"), nullptr);
    ASSERT_EQ(run("R:unload('probe', 'x.*', 5)"), "");
    EXPECT_EQ(held("x1.probe"), nullptr);
    EXPECT_EQ(held("x2.probe"), nullptr);
    EXPECT_NE(held("y.probe"), nullptr);
    ASSERT_EQ(run("R:unload('probe://y.probe', 5)"), "");
    EXPECT_EQ(held("y.probe"), nullptr);

    // A group added to the manager collects what is loaded afterwards under its pattern.
    ASSERT_EQ(run("g = ResourceGroup('probe', 'g.*') R:addResourceGroup(g) "
                  "R:load('probe://g1.probe', P) R:load('probe://g2.probe', P) R:load('probe://h.probe', P) "
                  "R:removeResourceGroup(g) R:load('probe://g3.probe', P) "
                  "extra = ResourceGroup('probe') extra:addResource(R:load('probe://h.probe', P))"),
              "");
    collect();
    ASSERT_EQ(run("R:unload(g)"), "");
    EXPECT_EQ(held("g1.probe"), nullptr);
    EXPECT_EQ(held("g2.probe"), nullptr);
    EXPECT_NE(held("g3.probe"), nullptr);
    EXPECT_NE(held("h.probe"), nullptr);
    ASSERT_EQ(run("R:unload(extra)"), "");
    EXPECT_EQ(held("h.probe"), nullptr);

    // Only resources that nothing else holds go.
    ASSERT_EQ(run("kept = R:load('probe://kept.probe', P) R:load('probe://loose.probe', P)"), "");
    collect();
    ASSERT_EQ(run("R:unloadUnreferencedResources()"), "");
    EXPECT_NE(held("kept.probe"), nullptr);
    EXPECT_EQ(held("loose.probe"), nullptr);
    ASSERT_EQ(run("kept = nil"), "");
}

TEST_F(ResourceBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    const std::string resource =
        "function() return Resources.get():load('probe://hostile.probe', GPUProgramResource.class_info()) "
        "end";
    // The classes that only loaders make, as the loaders hand them out.
    krlb::push(L, std::static_pointer_cast<engine::Material>(std::make_shared<RecordingMaterial>()));
    lua_setglobal(L, "material");
    const engine::MaterialProperties properties;
    krlb::push(L, &properties);
    lua_setglobal(L, "properties");
    const HostileReport report =
        runHostileTable(L, {{"Resource", resource, ""},
                            {"ResourceGroup", "function() return ResourceGroup('probe', '.*') end", ""},
                            {"Resources", "function() return Resources.get() end", ""},
                            {"Material", "function() return material end", ""},
                            {"GPUProgramResource", resource, ""},
                            {"MaterialProperties", "function() return properties end", ""}});
    ASSERT_EQ(run("material = nil properties = nil"), "");
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    EXPECT_GE(report.members, 15);
    EXPECT_GT(report.mustRaise, 0);
}

}  // namespace
}  // namespace kr::test
