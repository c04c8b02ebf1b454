/*
 * Runs the service manager on configuration folders and checks which factories run, in what order
 * and with what input. A static object registers the factories before the tests start; when
 * called, most of them append to process-wide logs, which the ConfigurationRun fixture clears
 * before each of its tests. Other tests send lifecycle events to counting listeners, also while
 * the listener list changes. The last group writes or reads the launch record with Python, so that
 * the byte layout is checked apart from the C++ code that produces it.
 */
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/topological_sort.hpp>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "os/device/Device.h"
#include "platform/application/ApplicationData.h"
#include "platform/application/ApplicationLifecycleListener.h"
#include "platform/information/InformationService.h"
#include "platform/serialization/JsonObject.h"
#include "platform/services/ServiceManager.h"
#include "platform/thread/JobExecutor.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Python.h"

namespace {

using platform::application::ApplicationLifecycleListener;
using platform::serialization::JsonObject;
using platform::services::Facet;
using platform::services::FacetMap;
using platform::services::Service;
using platform::services::ServiceManager;
using platform::services::ServiceMap;

// What each factory saw when it was called.
struct Creation {
    std::string id;
    // Ids of the services that already existed at the moment of the call.
    std::set<std::string> present;
    std::string value;
};

// The log is built on first use, so it is usable whatever the order of static initialisation, and
// the reference lets callers append to it and clear it.
std::vector<Creation>& creations() {
    static std::vector<Creation> log;
    return log;
}

// Kept apart from creations() because the initialise pass runs in name order, while the factories
// run in dependency order.
std::vector<std::string>& initialised() {
    static std::vector<std::string> log;
    return log;
}

// The null factory leaves no entry in creations(), so its calls are counted here.
int g_nullFactoryCalls = 0;

class RecordingService : public Service {
public:
    explicit RecordingService(std::string id) : m_id(std::move(id)) {}
    void initialise() override { initialised().push_back(m_id); }

private:
    std::string m_id;
};

// Common body of the logging factories. It copies the ids out of the map instead of keeping a
// reference, because the map goes on growing after the call.
std::unique_ptr<Service> record(const std::string& id, const ServiceMap& services, const JsonObject* params) {
    Creation creation{id, {}, {}};
    for (const auto& entry : services) {
        creation.present.insert(entry.first);
    }
    // An entry may come with null params; value then stays empty.
    if (params != nullptr) {
        static_cast<void>(params->getString("value", creation.value));
    }
    creations().push_back(creation);
    return std::make_unique<RecordingService>(id);
}

class FriendsFacet : public Facet {};

// Holds the facets it picked from the run's shared map.
class ConsumerService : public Service {
public:
    explicit ConsumerService(FacetMap facets) : m_facets(std::move(facets)) {}
    // Shares ownership of the picked facets, so they live at least as long as this service.
    FacetMap m_facets;
};

// A weak pointer watches the facet without keeping it alive, so expired() tells whether the last
// owner has gone.
std::weak_ptr<Facet> g_publishedFacet;

// The constructor runs during static initialisation, so the factories are in place before a test
// can load a configuration.
const struct Registrations {
    Registrations() {
        // rec_nofactory is left out of this list although the ordered configuration has an entry
        // for it; that is how the case of an entry without a factory arises.
        for (const char* id : {"rec_alpha", "rec_beta", "rec_gamma", "rec_delta", "rec_epsilon", "rec_zeta",
                               "rec_off", "rec_eta", "rec_theta", "rec_kappa", "rec_iota", "rec_lambda",
                               "rec_mu", "cyc_a", "cyc_b", "cyc_c", "cyc_d", "cyc_e", "cyc_self"}) {
            // The factory is called long after this loop has ended, so it captures its own copy of
            // the name.
            const std::string name = id;
            platform::services::registerServiceFactory(
                name, [name](const ServiceMap& services, FacetMap&, const JsonObject* params) {
                    return record(name, services, params);
                });
        }
        platform::services::registerServiceFactory(
            "rec_null", [](const ServiceMap&, FacetMap&, const JsonObject*) -> std::unique_ptr<Service> {
                ++g_nullFactoryCalls;
                return nullptr;
            });
        platform::services::registerServiceFactory(
            "fac_publisher", [](const ServiceMap& services, FacetMap& facets, const JsonObject* params) {
                const auto facet = std::make_shared<FriendsFacet>();
                // The local pointer ends with this call, which leaves the run's facet map as the
                // owner until a consumer picks the facet.
                g_publishedFacet = facet;
                facets["fac.friends"] = facet;
                return record("fac_publisher", services, params);
            });
        platform::services::registerServiceFactory(
            "fac_consumer", [](const ServiceMap&, FacetMap& facets, const JsonObject* params) {
                std::vector<std::string> names;
                // The entry's params have to hold a providers list; items in it that are not
                // strings are passed over.
                for (const auto& item : params->getChildOrNull("providers")->getChildren()) {
                    std::string name;
                    if (item->asString(name)) {
                        names.push_back(name);
                    }
                }
                FacetMap picked;
                platform::services::selectFacets(facets, names, picked);
                return std::make_unique<ConsumerService>(std::move(picked));
            });
    }
} kRegistrations;

// Lists repeated ids as often as they occur, so a service made twice shows up as a mismatch in the
// comparisons.
[[nodiscard]] std::vector<std::string> creationOrder() {
    std::vector<std::string> order;
    for (const Creation& creation : creations()) {
        order.push_back(creation.id);
    }
    return order;
}

// Gives the first entry for the id, or null when its factory was not called. The pointer leads
// into the log's vector, so a later creation or a clear can invalidate it.
[[nodiscard]] const Creation* creationOf(const std::string& id) {
    const auto found = std::find_if(creations().begin(), creations().end(),
                                    [&](const Creation& creation) { return creation.id == id; });
    return found == creations().end() ? nullptr : &*found;
}

[[nodiscard]] std::vector<std::string> namesOf(const ServiceManager::CreatedServices& services) {
    std::vector<std::string> names;
    for (const auto& entry : services) {
        names.push_back(entry.first);
    }
    return names;
}

// The dependency order Boost's topological sort gives when the entries are vertices in id order and
// each entry's dependencies are its out-edges in the order listed.
[[nodiscard]] std::vector<std::string> topologicalOrder(
    const std::map<std::string, std::vector<std::string>>& graph) {
    std::vector<std::string> names;
    std::map<std::string, std::size_t> index;
    for (const auto& entry : graph) {
        // The size before the push is the position the name is about to take, so vertex numbers
        // index names directly: rec_alpha gets 0, rec_beta 1, rec_delta 2.
        index[entry.first] = names.size();
        names.push_back(entry.first);
    }
    boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS> g(names.size());
    for (const auto& [id, dependencies] : graph) {
        for (const std::string& dependency : dependencies) {
            // A dependency without an entry of its own has no vertex. Without this test,
            // index[dependency] would insert it with the value 0 and tie rec_delta, which lists
            // rec_missing, to vertex 0, rec_alpha.
            if (index.count(dependency) != 0) {
                boost::add_edge(index[id], index[dependency], g);
            }
        }
    }
    std::vector<std::size_t> order;
    // An explicit colour map: the default one is reference-counted, which the static analyser misreads.
    std::vector<boost::default_color_type> colors(names.size());
    // Boost writes the vertices in reverse topological order, each one after those its edges lead
    // to. As the edges run from an entry to its dependencies, the output is already the creation
    // order and needs no reversal. A cycle would make the call throw, so the graph has to be
    // acyclic.
    boost::topological_sort(g, std::back_inserter(order),
                            boost::color_map(boost::make_iterator_property_map(
                                colors.begin(), boost::get(boost::vertex_index, g))));
    std::vector<std::string> result;
    for (const std::size_t vertex : order) {
        result.push_back(names[vertex]);
    }
    return result;
}

// Gives each test empty logs, and puts back the one device setting that a test changes.
class ConfigurationRun : public ::testing::Test {
protected:
    ConfigurationRun() {
        // The logs are static and would otherwise still hold the creations of the test before.
        creations().clear();
        initialised().clear();
        g_nullFactoryCalls = 0;
    }
    // The idiom is process-wide, so a test that switches to the tablet would change the target
    // seen by later ones.
    ~ConfigurationRun() override { os::device::setUserInterfaceIdiom(os::device::UserInterfaceIdiom::Phone); }

    [[nodiscard]] static std::string fixture(const std::string& name) {
        return kr::test::fixturePath("platform/services/fixtures/" + name);
    }
};

TEST_F(ConfigurationRun, MakesEachServiceAfterItsDependenciesInIdOrder) {
    const kr::test::ProgramFolders folders(fixture("ordered"));
    const ServiceManager::CreatedServices services =
        ServiceManager::loadServiceConfigurations("serviceconfigs", {"iphone", "apple"});

    // c_no_params (an entry without params), d_bad_dependency (a dependency that is no string),
    // e_not_json and f_inactive_without_id (an entry without an id) contribute nothing; rec_null's
    // factory answers null and rec_nofactory has none.
    const std::vector<std::string> expected = {"rec_alpha",   "rec_delta", "rec_beta", "rec_off",
                                               "rec_epsilon", "rec_gamma", "rec_zeta"};
    // The walk takes ids in order and finishes dependencies first: rec_alpha has none; rec_beta
    // pulls in rec_delta; rec_epsilon tries rec_null, which fails, then rec_off, then
    // rec_nofactory, and is made after them. rec_gamma finds both of its dependencies made, and
    // rec_zeta follows.
    EXPECT_EQ(creationOrder(), expected);
    std::vector<std::string> sorted = expected;
    // The returned services are listed by name, while the log keeps the order of creation, so the
    // same ids are compared in sorted form.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(namesOf(services), sorted);
    // rec_null is reached both as a dependency of rec_epsilon and through its own entry, yet its
    // factory must not be tried a second time.
    EXPECT_EQ(g_nullFactoryCalls, 1);

    // The active entries after the file rules, as the fixture configures them.
    const std::map<std::string, std::vector<std::string>> graph = {
        {"rec_gamma", {"rec_beta", "rec_alpha"}},
        {"rec_alpha", {}},
        {"rec_beta", {"rec_delta"}},
        {"rec_delta", {"rec_missing"}},
        {"rec_null", {}},
        {"rec_epsilon", {"rec_null", "rec_off", "rec_nofactory"}},
        {"rec_nofactory", {"rec_alpha"}},
        {"rec_off", {}},
        {"rec_zeta", {"rec_gamma"}},
    };
    std::vector<std::string> fromBoost = topologicalOrder(graph);
    // Boost orders all nine entries: alpha, delta, beta, null, off, nofactory, epsilon, gamma,
    // zeta. Dropping rec_null and rec_nofactory, which give no service, leaves the seven that the
    // factories logged.
    fromBoost.erase(std::remove_if(fromBoost.begin(), fromBoost.end(),
                                   [&](const std::string& id) { return services.count(id) == 0; }),
                    fromBoost.end());
    EXPECT_EQ(creationOrder(), fromBoost);

    // Each factory sees exactly what was made before it: a missing, failed or factory-less
    // dependency is simply absent.
    ASSERT_NE(creationOf("rec_delta"), nullptr);
    // rec_delta is second in the order, pulled forward by rec_beta, so only rec_alpha exists by
    // then.
    EXPECT_EQ(creationOf("rec_delta")->present, (std::set<std::string>{"rec_alpha"}));
    EXPECT_EQ(creationOf("rec_epsilon")->present,
              (std::set<std::string>{"rec_alpha", "rec_beta", "rec_delta", "rec_off"}));

    // The selectors choose among per-target and per-storefront values; the entry read first wins,
    // and an inactive entry does not hide an active one of a later file.
    EXPECT_EQ(creationOf("rec_gamma")->value, "gamma-phone");
    EXPECT_EQ(creationOf("rec_alpha")->value, "alpha-apple");
    EXPECT_EQ(creationOf("rec_beta")->value, "beta");
    EXPECT_EQ(creationOf("rec_off")->value, "off-from-b");
}

TEST_F(ConfigurationRun, TheTargetChoosesTheTabletValues) {
    const kr::test::ProgramFolders folders(fixture("ordered"));
    const auto services = ServiceManager::loadServiceConfigurations("serviceconfigs", {"ipad", "google"});
    ASSERT_NE(creationOf("rec_gamma"), nullptr);
    // rec_gamma follows the target and rec_alpha the storefront. The startup test further down
    // pairs the tablet with the other storefront and gets one value of each kind, which shows that
    // the two selectors act separately.
    EXPECT_EQ(creationOf("rec_gamma")->value, "gamma-tablet");
    EXPECT_EQ(creationOf("rec_alpha")->value, "alpha-google");
}

TEST_F(ConfigurationRun, ACycleIsBrokenAtTheEntryThatClosesIt) {
    const kr::test::ProgramFolders folders(fixture("cycles"));
    const auto services = ServiceManager::loadServiceConfigurations("serviceconfigs", {});

    EXPECT_EQ(creationOrder(),
              (std::vector<std::string>{"cyc_a", "cyc_b", "cyc_d", "cyc_c", "cyc_e", "cyc_self"}));
    // Whole sets are compared, so a service that was present too early fails the check just as a
    // missing one does. cyc_c is fourth in the order and sees exactly the three made before it.
    EXPECT_EQ(creationOf("cyc_a")->present, std::set<std::string>{});
    EXPECT_EQ(creationOf("cyc_b")->present, std::set<std::string>{"cyc_a"});
    EXPECT_EQ(creationOf("cyc_c")->present, (std::set<std::string>{"cyc_a", "cyc_b", "cyc_d"}));
    EXPECT_EQ(creationOf("cyc_e")->present, (std::set<std::string>{"cyc_a", "cyc_b", "cyc_c", "cyc_d"}));
    // A service that names itself is made all the same.
    EXPECT_EQ(services.count("cyc_self"), 1U);
}

TEST_F(ConfigurationRun, ATangleOfCyclesEndsAndMakesEveryService) {
    // Every entry of each layer depends on both entries of the next layer and on the root, which
    // depends on the first layer: walked naively, each layer doubles the work of the one below.
    const kr::test::ProgramFolders folders;
    // Forty layers of two entries and the root make 81 services, but there are 2^40 dependency
    // paths from the root to the last layer, far too many to follow one by one.
    constexpr int kLayers = 40;
    // The root reuses cyc_a, whose factory is registered already; the layer entries get theirs in
    // the loop.
    std::string text =
        R"({"services": [{"id": "cyc_a", "active": true, "dependencies": ["t_a01", "t_b01"], "params": {}})";
    // Pads the layer to two digits, so name('a', 7) is t_a07 and the ids of one side sort in layer
    // order.
    const auto name = [](char side, int layer) {
        return std::string("t_") + side + (layer < 10 ? "0" : "") + std::to_string(layer);
    };
    for (int layer = 1; layer <= kLayers; ++layer) {
        for (const char side : {'a', 'b'}) {
            // The next layer's ids end in a comma because the root is appended after them. Entry a
            // of layer 1 thus lists t_a02, t_b02 and cyc_a, while layer 40 has no next layer and
            // lists cyc_a alone.
            std::string dependencies =
                layer < kLayers ? "\"" + name('a', layer + 1) + "\", \"" + name('b', layer + 1) + "\", " : "";
            dependencies += "\"cyc_a\"";
            text += R"(, {"id": ")" + name(side, layer) + R"(", "active": true, "dependencies": [)" +
                    dependencies + R"(], "params": {}})";
            platform::services::registerServiceFactory(
                name(side, layer),
                [id = name(side, layer)](const ServiceMap& services, FacetMap&, const JsonObject* params) {
                    return record(id, services, params);
                });
        }
    }
    // Closes the array and the object that the root's text opened.
    text += "]}";
    folders.dir().write("bundle/serviceconfigs/tangle.json", text);

    // The capture has to exist before the load, since the warning is printed during it.
    const dbg::PrintCapture capture;
    const auto services = ServiceManager::loadServiceConfigurations("serviceconfigs", {});
    // Both counts are 81: no service is lost when the loader stops waiting for dependencies, and
    // no factory runs twice.
    EXPECT_EQ(services.size(), 1U + 2 * kLayers);
    EXPECT_EQ(creations().size(), 1U + 2 * kLayers);
    EXPECT_TRUE(capture.contains(
        "ServiceManager::loadServiceConfigurations - WARNING - the service dependencies are too tangled; the "
        "remaining services are made without waiting for them"));
}

// A service that hands its last work to the job executor while it stops and waits for it.
class PostsWhileStopping : public Service {
public:
    explicit PostsWhileStopping(platform::thread::JobExecutor& executor) : m_executor(executor) {}
    // Blocks until the posted job has run, which can only happen while the executor is still
    // working. The wait is limited to ten seconds, so an executor that has stopped already gives a
    // failed test and not a hang.
    ~PostsWhileStopping() override {
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        m_executor.post([&done] { done.set_value(); }, 0);
        g_stopJobRan = finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    // Static because the destructor writes it and the test reads it when the object is gone.
    static bool g_stopJobRan;

private:
    platform::thread::JobExecutor& m_executor;
};
bool PostsWhileStopping::g_stopJobRan = false;

// A factory is not handed the manager, so the test passes it through this pointer, which has to be
// set before startup() calls the factory.
ServiceManager* g_stoppingManager = nullptr;
const platform::services::ServiceFactoryRegistration kPostsWhileStopping(
    "posts_while_stopping", [](const ServiceMap&, FacetMap&, const JsonObject*) -> std::unique_ptr<Service> {
        return std::make_unique<PostsWhileStopping>(g_stoppingManager->getJobExecutor());
    });

TEST_F(ConfigurationRun, ServicesStopWhileTheJobExecutorStillRuns) {
    const kr::test::ProgramFolders folders;
    folders.dir().write("bundle/serviceconfigs/stopping.json",
                        R"({"services": [{"id": "posts_while_stopping", "active": true, "dependencies": [],
                             "params": {}}]})");
    // Cleared first, so a result left by an earlier run of the test in the same process cannot
    // pass for this one.
    PostsWhileStopping::g_stopJobRan = false;
    {
        // The inner block ends the manager's life before the flag is read, as the service does its
        // last work in its destructor.
        ServiceManager manager;
        g_stoppingManager = &manager;
        manager.startup();
        // Tells a service that was not made from one whose last job did not run, since both would
        // leave the flag false.
        ASSERT_NE(manager.getService("posts_while_stopping"), nullptr);
    }
    g_stoppingManager = nullptr;
    EXPECT_TRUE(PostsWhileStopping::g_stopJobRan);
}

TEST_F(ConfigurationRun, NoFolderOrAnEmptyOneMakesNothing) {
    const kr::test::ProgramFolders folders;
    EXPECT_TRUE(ServiceManager::loadServiceConfigurations("serviceconfigs", {}).empty());
    // The folder now exists, but all it holds is a file in a subfolder with an empty services
    // list; the result must be the same as without a folder.
    folders.dir().write("bundle/serviceconfigs/information/keys.json", R"({"services": []})");
    EXPECT_TRUE(ServiceManager::loadServiceConfigurations("serviceconfigs", {}).empty());
    EXPECT_TRUE(creations().empty());
}

TEST_F(ConfigurationRun, FacetsPassFromEarlierFactoriesAndLiveWhileHeld) {
    const kr::test::ProgramFolders folders(fixture("facets"));
    {
        const auto services = ServiceManager::loadServiceConfigurations("serviceconfigs", {});
        // at() throws when the consumer was not made, and the cast gives null if another type
        // stands under its name, so both cases end the test here.
        const auto* consumer = dynamic_cast<const ConsumerService*>(services.at("fac_consumer").get());
        ASSERT_NE(consumer, nullptr);
        ASSERT_EQ(consumer->m_facets.size(), 1U);
        EXPECT_EQ(consumer->m_facets.begin()->first, "fac.friends");
        // The run's map is gone; the consumer's pointer keeps the facet.
        EXPECT_FALSE(g_publishedFacet.expired());
    }
    // The end of the block destroyed the consumer along with its facet map. A pointer kept
    // anywhere else would still hold the facet and fail this check.
    EXPECT_TRUE(g_publishedFacet.expired());
}

// Service manager.

class CountingListener : public ApplicationLifecycleListener {
public:
    void applicationDidFinishLaunching() override { ++launches; }
    void applicationWillEnterForeground() override { ++foregrounds; }
    void applicationDidEnterBackground() override {
        // Counted before the hook runs, so the number is already right whatever the hook does to
        // the listener list.
        ++backgrounds;
        if (onBackground) {
            onBackground();
        }
    }
    void applicationDidBecomeActive() override {}
    void applicationWillResignActive() override {}
    bool applicationOpenURL(const std::string&) override { return false; }
    void applicationDidRegisterForRemoteNotifications(const std::string& token) override {
        tokens.push_back(token);
    }
    void applicationDidReceiveLocalNotification(const std::map<std::string, std::string>& data) override {
        // Adds the number of pairs in the payload, not the number of calls, so that an empty
        // payload would leave the sum unchanged.
        localPayloads += data.size();
    }

    int launches = 0;
    int foregrounds = 0;
    int backgrounds = 0;
    std::vector<std::string> tokens;
    std::size_t localPayloads = 0;
    // Optional; when set, it runs in the middle of a background event so that a test can change
    // the listeners while they are being called.
    std::function<void()> onBackground;
};

TEST_F(ConfigurationRun, StartupMakesInformationThenTheConfiguredServicesThenInitialisesInNameOrder) {
    const kr::test::ProgramFolders folders(fixture("ordered"));
    // Set ahead of startup(), which picks the target for the configuration values; the fixture's
    // destructor sets the phone again.
    os::device::setUserInterfaceIdiom(os::device::UserInterfaceIdiom::Tablet);
    ServiceManager manager;
    manager.startup();

    const std::vector<std::string> names = manager.getServiceNames();
    EXPECT_EQ(names, (std::vector<std::string>{"information", "rec_alpha", "rec_beta", "rec_delta",
                                               "rec_epsilon", "rec_gamma", "rec_off", "rec_zeta"}));
    ASSERT_NE(manager.getInformationService(), nullptr);
    EXPECT_EQ(manager.getService("rec_null"), nullptr);
    // The selectors came from the information service: the tablet target and the storefront.
    EXPECT_EQ(creationOf("rec_gamma")->value, "gamma-tablet");
    EXPECT_EQ(creationOf("rec_alpha")->value, "alpha-apple");
    // Initialisation goes by name and not by creation: rec_beta comes before rec_delta here
    // although rec_delta was made first. The information service is no RecordingService and so
    // leaves no trace in this log.
    EXPECT_EQ(initialised(), (std::vector<std::string>{"rec_alpha", "rec_beta", "rec_delta", "rec_epsilon",
                                                       "rec_gamma", "rec_off", "rec_zeta"}));

    // A second startup must change nothing: the seven configured services are neither made nor
    // initialised again.
    manager.startup();
    EXPECT_EQ(creations().size(), 7U);
    EXPECT_EQ(initialised().size(), 7U);
    EXPECT_EQ(manager.getServiceNames(), names);
}

TEST(ServiceManagerListeners, EachRegistrationIsCalledAndOneRemovalTakesOne) {
    const kr::test::ProgramFolders folders;
    ServiceManager manager;
    CountingListener twice;
    CountingListener once;
    manager.addLifecycleListener(&twice);
    manager.addLifecycleListener(&once);
    // The same pointer is registered a second time; registrations are kept as a list with
    // duplicates, so this listener gets each event twice.
    manager.addLifecycleListener(&twice);

    manager.onApplicationDidFinishLaunching();
    manager.onRemoteNotificationRegistration("a1b2");
    manager.onLocalNotification({{"k", "v"}});
    EXPECT_EQ(twice.launches, 2);
    EXPECT_EQ(once.launches, 1);
    EXPECT_EQ(twice.tokens, (std::vector<std::string>{"a1b2", "a1b2"}));
    EXPECT_EQ(once.localPayloads, 1U);

    // Takes away one of the two registrations, so the next event reaches this listener once.
    manager.removeLifecycleListener(&twice);
    manager.onApplicationWillEnterForeground();
    EXPECT_EQ(twice.foregrounds, 1);
    manager.removeLifecycleListener(&twice);
    // No registration is left at this point, and removing an unknown listener must do no harm to
    // the others.
    manager.removeLifecycleListener(&twice);
    manager.onApplicationWillEnterForeground();
    EXPECT_EQ(twice.foregrounds, 1);
    EXPECT_EQ(once.foregrounds, 2);
    // The listeners are declared after the manager and so destroyed before it; removing them
    // leaves the manager no pointer to a dead object.
    manager.removeLifecycleListener(&once);
}

TEST(ServiceManagerListeners, ChangesDuringAnEventTakeEffectSafely) {
    const kr::test::ProgramFolders folders;
    ServiceManager manager;
    // Held by a unique_ptr so that the hook can destroy it in the middle of an event.
    auto removed = std::make_unique<CountingListener>();
    CountingListener added;
    CountingListener first;
    first.onBackground = [&] {
        // Removes and destroys a listener that the event has yet to reach, and adds another.
        manager.removeLifecycleListener(removed.get());
        removed.reset();
        manager.addLifecycleListener(&added);
    };
    // This listener has to be registered first, so that its hook runs before the event gets to the
    // one it destroys.
    manager.addLifecycleListener(&first);
    manager.addLifecycleListener(removed.get());

    manager.onApplicationDidEnterBackground();
    EXPECT_EQ(first.backgrounds, 1);
    // A listener added during an event waits for the next one.
    EXPECT_EQ(added.backgrounds, 0);
    // A second run of the hook would pass a null pointer to the removal and register added twice,
    // which would spoil the count below.
    first.onBackground = nullptr;
    manager.onApplicationDidEnterBackground();
    EXPECT_EQ(added.backgrounds, 1);
    manager.removeLifecycleListener(&first);
    manager.removeLifecycleListener(&added);
}

// Launch record.

[[nodiscard]] std::string unpackRecord(const std::string& path) {
    // The format is little-endian without padding: 4 + 4 + 8 + 8 = 24 bytes. The length is printed
    // first, then the four fields, and unpack raises an error for a file of another length.
    return kr::test::runPython(
        "import struct\n"
        "data = open(" +
        kr::test::shellQuote(path) +
        ", 'rb').read()\n"
        "print(len(data), *struct.unpack('<IIQQ', data))\n");
}

TEST(LaunchRecord, TheFirstLaunchWritesTwentyFourBytesAndCountsNoTimeSinceAnEarlierOne) {
    const kr::test::ProgramFolders folders;
    const std::uint64_t before = platform::application::ApplicationData::now();
    {
        ServiceManager manager;
        EXPECT_EQ(manager.getLaunchCount(), 0);
        manager.onApplicationDidFinishLaunching();
        EXPECT_EQ(manager.getLaunchCount(), 1);
        // There is no earlier launch to measure from, so the gap is zero and not the whole clock
        // value.
        EXPECT_EQ(manager.getTimeElapsedSinceLastLaunch(), 0U);
        EXPECT_EQ(manager.getTimeElapsedDuringLastBackground(), 0U);
    }
    const std::uint64_t after = platform::application::ApplicationData::now();

    const std::string path = folders.documents() + "/application/data";
    // These are unsigned long long to match %llu, since std::uint64_t may be a different type on
    // some platforms.
    unsigned long long size = 0, version = 0, count = 0, elapsed = 0, last = 0;
    ASSERT_EQ(std::sscanf(unpackRecord(path).c_str(), "%llu %llu %llu %llu %llu", &size, &version, &count,
                          &elapsed, &last),
              5);
    EXPECT_EQ(size, 24U);
    EXPECT_EQ(version, 1U);
    EXPECT_EQ(count, 1U);
    EXPECT_EQ(elapsed, 0U);
    // The exact launch time is not known to the test, so it is bounded by clock readings taken on
    // either side.
    EXPECT_GE(last, before);
    EXPECT_LE(last, after);
}

TEST(LaunchRecord, TheNextLaunchCountsOnAndMeasuresTheGap) {
    const kr::test::ProgramFolders folders;
    const std::string path = folders.documents() + "/application/data";
    const std::uint64_t earlier = platform::application::ApplicationData::now() - 1000;
    // Writes a record by hand: version 1, 41 launches, an elapsed time of 7 and the last launch
    // 1000 clock units ago. It has to be on disk before the manager is constructed, as the stored
    // values are expected right after that.
    static_cast<void>(
        kr::test::runPython("import os, struct\n"
                            "os.makedirs(os.path.dirname(" +
                            kr::test::shellQuote(path) +
                            "), exist_ok=True)\n"
                            "open(" +
                            kr::test::shellQuote(path) + ", 'wb').write(struct.pack('<IIQQ', 1, 41, 7, " +
                            std::to_string(earlier) + "))\n"));
    const std::uint64_t before = platform::application::ApplicationData::now();
    ServiceManager manager;
    EXPECT_EQ(manager.getLaunchCount(), 41);
    // Until the launch is reported, the manager repeats the stored gap; 7 is far from the new gap
    // of at least 1000, so the two cannot be confused.
    EXPECT_EQ(manager.getTimeElapsedSinceLastLaunch(), 7U);
    manager.onApplicationDidFinishLaunching();
    const std::uint64_t after = platform::application::ApplicationData::now();
    EXPECT_EQ(manager.getLaunchCount(), 42);
    EXPECT_GE(manager.getTimeElapsedSinceLastLaunch(), before - earlier);
    EXPECT_LE(manager.getTimeElapsedSinceLastLaunch(), after - earlier);

    unsigned long long size = 0, version = 0, count = 0, elapsed = 0, last = 0;
    ASSERT_EQ(std::sscanf(unpackRecord(path).c_str(), "%llu %llu %llu %llu %llu", &size, &version, &count,
                          &elapsed, &last),
              5);
    EXPECT_EQ(count, 42U);
    // The new gap has replaced the stored 7 in the file while the manager is still alive, so the
    // record is not left for its destructor to write.
    EXPECT_EQ(elapsed, manager.getTimeElapsedSinceLastLaunch());
    EXPECT_EQ(last, manager.getApplicationData().getLastLaunchTime());
}

}  // namespace
