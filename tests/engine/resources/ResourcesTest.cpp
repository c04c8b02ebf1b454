/*
 * Drives the resource manager from outside with probe loaders that log each call, so the tests can
 * tell which loader was asked, for which file and in what order. A request first looks for a held
 * resource, then tries the registered loaders, and files what they make unless it is an instance.
 * Later tests follow resources out of the manager through unloading, groups, suspend and resume,
 * and destruction. The manager takes plain pointers to loaders and the probes keep a pointer to
 * the log, so the log is declared first, then the loader, then the manager.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/files/FileSystem.h"
#include "engine/resources/BasicResourceLoader.h"
#include "engine/resources/Material.h"
#include "engine/resources/NullResource.h"
#include "engine/resources/ResourceGroup.h"
#include "engine/resources/ResourceObserver.h"
#include "engine/resources/Resources.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/TempDir.h"

// A family of test classes: Asset <- Texture <- FancyTexture, and Sound beside them. In a named
// namespace, as some are only ever named by their class records.
namespace resources_test {

using engine::Resource;
using engine::ResourceLoader;
using engine::URI;

// Root of the test classes. Its on_destroy hook lets a test run code, such as a call back into the
// manager, at the moment a resource dies.
class Asset : public Resource {
    KR_CLASS(Asset, Resource)
    Asset(ResourceLoader* loader, URI uri) : Resource(loader, std::move(uri)) {}
    ~Asset() override {
        // An unset std::function throws when called, so the hook is tested first. It runs while
        // the members of Asset are still alive, but after the parts of a derived class are gone.
        if (on_destroy) {
            on_destroy();
        }
    }
    std::function<void()> on_destroy;
};
// The inherited constructor takes a loader and a URI, the form ProbeLoader needs from any class it
// makes.
class Texture : public Asset {
    KR_CLASS(Texture, Asset)
    using Asset::Asset;
};
class FancyTexture : public Texture {
    KR_CLASS(FancyTexture, Texture)
    using Texture::Texture;
};
class Sound : public Asset {
    KR_CLASS(Sound, Asset)
    using Asset::Asset;
};

}  // namespace resources_test

// These stand at global scope with qualified names, outside the namespace of the classes. The
// strings are the class names that appear in the manager's messages, so the tests below that
// compare messages depend on them.
KR_CLASS_IMPL(resources_test::Asset, engine::Resource, "test::Asset")
KR_CLASS_IMPL(resources_test::Texture, resources_test::Asset, "test::Texture")
KR_CLASS_IMPL(resources_test::FancyTexture, resources_test::Texture, "test::FancyTexture")
KR_CLASS_IMPL(resources_test::Sound, resources_test::Asset, "test::Sound")

namespace {

using engine::LoadOptions;
using engine::LoadResult;
using engine::Resource;
using engine::ResourceFetchFunction;
using engine::ResourceLoader;
using engine::URI;
using engine::casting::class_info;
using resources_test::Asset;
using resources_test::FancyTexture;
using resources_test::Sound;
using resources_test::Texture;

// A manager of the test's own, with the loaders every manager installs.
class Manager : public engine::Resources {
public:
    Manager() = default;
};

using Log = std::vector<std::string>;

// Logs "<name>:<file URI>" for each load and "<operation>:<resource URI>" for suspend and resume.
// Makes a `Made` for the files `accepts` allows, filed under the requested URI unless it is an
// instance loader; with `fails` set it reports a failed load instead.
template <class Made>
class ProbeLoader final : public engine::BasicResourceLoader {
public:
    // Keeps a pointer to the log, which must outlive the loader. Several loaders may share one
    // log, and the order of their calls then shows in it.
    ProbeLoader(std::string name, Log& log) : m_name(std::move(name)), m_log(&log) {}
    [[nodiscard]] const std::string& getName() const { return m_name; }

    // Decides on the file URI, which may carry an extension that the requested URI lacks. It is
    // not asked when fails is set.
    std::function<bool(const URI& file)> accepts = [](const URI&) { return true; };
    bool fails = false;
    bool instance = false;
    // Runs before load returns, so before the manager has received or filed the resource.
    std::function<void(Manager&, const std::shared_ptr<Resource>&)> on_made;

    [[nodiscard]] LoadResult load(engine::Resources& resources, const ResourceFetchFunction& /*fetch*/,
                                  const URI& requested, const URI& file, const LoadOptions& /*options*/,
                                  const class_info& wanted) override {
        // Logged before the loader decides, so calls that make nothing or fail also show up in the
        // log.
        m_log->push_back(m_name + ":" + file.getURI());
        // A failure is different from making nothing: the manager remembers it and does not ask
        // again for that URI and class.
        if (fails) {
            return failed(requested, wanted);
        }
        if (!accepts(file)) {
            // The empty result tells the manager to go on with the next extension or loader.
            return {};
        }
        // The resource carries the requested URI and not the file's: a request for dir/name
        // answered by dir/name.tga is still known as dir/name.
        auto made = std::make_shared<Made>(this, requested);
        if (on_made) {
            // The cast is valid because each test in this file that sets on_made uses the Manager
            // class above.
            on_made(static_cast<Manager&>(resources), made);
        }
        if (instance) {
            // Without a canonical URI and with the instance flag set, the resource is watched as
            // an instance and not filed, so the same request makes a new object each time.
            return {made, std::nullopt, nullptr, true, false};
        }
        return {made, requested, nullptr, false, false};
    }

    [[nodiscard]] LoadResult create(engine::Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                    const std::string& type, void* data, const LoadOptions& /*options*/,
                                    const class_info& /*wanted*/) override {
        m_log->push_back(m_name + ":create " + type);
        // The caller's data must point to a std::string; its text becomes the path of a URI with
        // the scheme made.
        const URI uri("made", *static_cast<const std::string*>(data));
        return {std::make_shared<Made>(this, uri), uri, nullptr, false, false};
    }

    void suspend(engine::Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                 const std::shared_ptr<Resource>& resource) override {
        // The manager must mark the resource before it calls the loader. If it did not, the entry
        // would end in " unmarked" and no longer equal the names the tests count.
        m_log->push_back("suspend:" + resource->getURI().path() +
                         (resource->isSuspended() ? "" : " unmarked"));
    }
    void resume(engine::Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                const std::shared_ptr<Resource>& resource) override {
        // The reverse of suspend: the mark must already be cleared when the loader is called, else
        // " marked" is added to the entry.
        m_log->push_back("resume:" + resource->getURI().path() + (resource->isSuspended() ? " marked" : ""));
    }

private:
    std::string m_name;
    Log* m_log;
};

// ---------------------------------------------------------------------------------------------
// Choosing loaders

struct Registration {
    const char* name;
    const char* extension;
    const class_info& resourceClass;
    int priority;
};

// One row of the loader table: what is registered, what is asked for, and the exact calls expected
// in their order. An empty calls list means that no loader may be asked at all.
struct ChoiceCase {
    const char* what;
    std::vector<Registration> registrations;
    const char* request;
    const class_info& wanted;
    // The file each loader whose name is listed here accepts; the others make nothing.
    std::vector<std::string> accepted;
    Log calls;
    bool found;
};

TEST(ResourcesLoaders, ChosenByClassExtensionAndPriority) {
    // A loader is asked when its registered class is the wanted one or derives from it, except
    // that a request for the bare Resource class finds none. The lower priority number goes first.
    // Without an extension, the loader is the outer loop: early tries png and then jpg before late
    // tries tga.
    const std::vector<ChoiceCase> cases = {
        {"a lower priority number is tried first",
         {{"slow", "png", Texture::staticClassInfo(), 100}, {"fast", "png", Texture::staticClassInfo(), 50}},
         "assets://a.png",
         Texture::staticClassInfo(),
         {"assets://a.png"},
         {"fast:assets://a.png"},
         true},
        {"equal priorities go in registration order, on to the next when one makes nothing",
         {{"first", "png", Texture::staticClassInfo(), 50},
          {"second", "png", Texture::staticClassInfo(), 50}},
         "assets://a.png",
         Texture::staticClassInfo(),
         {},
         {"first:assets://a.png", "second:assets://a.png"},
         false},
        {"a subclass loader answers a request for its base",
         {{"fancy", "png", FancyTexture::staticClassInfo(), 50}},
         "assets://a.png",
         Asset::staticClassInfo(),
         {"assets://a.png"},
         {"fancy:assets://a.png"},
         true},
        {"the bare base class finds no loader",
         {{"fancy", "png", FancyTexture::staticClassInfo(), 50}},
         "assets://a.png",
         Resource::staticClassInfo(),
         {"assets://a.png"},
         {},
         false},
        {"a base class loader does not answer a request for a subclass",
         {{"plain", "png", Texture::staticClassInfo(), 50}},
         "assets://a.png",
         FancyTexture::staticClassInfo(),
         {"assets://a.png"},
         {},
         false},
        {"a loader of another class is not asked",
         {{"sound", "png", Sound::staticClassInfo(), 10}, {"plain", "png", Texture::staticClassInfo(), 50}},
         "assets://a.png",
         Texture::staticClassInfo(),
         {"assets://a.png"},
         {"plain:assets://a.png"},
         true},
        {"an unknown extension finds nothing",
         {{"plain", "png", Texture::staticClassInfo(), 50}},
         "assets://a.jpg",
         Texture::staticClassInfo(),
         {"assets://a.jpg"},
         {},
         false},
        {"without an extension each loader's extensions are tried, loaders in priority order",
         {{"late", "tga", Texture::staticClassInfo(), 60},
          {"early", "png", Texture::staticClassInfo(), 10},
          {"early", "jpg", Texture::staticClassInfo(), 10}},
         "assets://dir/name",
         Texture::staticClassInfo(),
         {"assets://dir/name.tga"},
         {"early:assets://dir/name.png", "early:assets://dir/name.jpg", "late:assets://dir/name.tga"},
         true},
        {"a builtin URI picks loaders by its path",
         {{"builtin", "", Texture::staticClassInfo(), 50}},
         "builtin://probe/thing",
         Texture::staticClassInfo(),
         {"builtin://probe/thing"},
         {"builtin:builtin://probe/thing"},
         true},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        Log log;
        // Each probe makes a FancyTexture, which fits each class the cases ask for, so only the
        // registered class decides whether a loader is asked. The loaders are declared before the
        // manager and outlive it.
        std::vector<std::unique_ptr<ProbeLoader<FancyTexture>>> loaders;
        Manager manager;
        for (const Registration& r : c.registrations) {
            ProbeLoader<FancyTexture>* loader = nullptr;
            // Looks for a loader already made under this name, so that a second row adds an
            // extension to it instead of making a second loader.
            for (const auto& existing : loaders) {
                if (existing->getName() == r.name) {
                    loader = existing.get();
                }
            }
            if (loader == nullptr) {
                loaders.push_back(std::make_unique<ProbeLoader<FancyTexture>>(r.name, log));
                loader = loaders.back().get();
                // The loaders of a case share one list of accepted files, so which of them answers
                // follows from the order in which the manager asks. The captured row outlives the
                // loaders, which end with each pass of the loop.
                loader->accepts = [&c](const URI& file) {
                    return std::find(c.accepted.begin(), c.accepted.end(), file.getURI()) != c.accepted.end();
                };
            }
            if (std::string(r.name) == "builtin") {
                // A builtin loader is registered under the path of the URI, here probe/thing,
                // where the others use a file extension.
                manager.addBuiltinLoader("probe/thing", r.resourceClass, loader, r.priority);
            } else {
                manager.addLoader(r.extension, r.resourceClass, loader, r.priority);
            }
        }
        const auto found = manager.get(URI(c.request), nullptr, nullptr, engine::LoadFlags::kBoth, c.wanted);
        EXPECT_EQ(log, c.calls);
        EXPECT_EQ(found != nullptr, c.found);
        if (found) {
            // Filed under the URI as asked for: the next request loads nothing.
            EXPECT_EQ(found->getURI(), URI(c.request));
            log.clear();
            EXPECT_EQ(manager.get(URI(c.request), nullptr, nullptr, engine::LoadFlags::kBoth, c.wanted),
                      found);
            EXPECT_TRUE(log.empty());
        }
    }
}

TEST(ResourcesLoaders, RegisteringALoaderAgainMovesItAndAddsTheExtension) {
    Log log;
    ProbeLoader<Texture> a("a", log);
    ProbeLoader<Texture> b("b", log);
    // Both loaders turn everything down, so each request runs through all candidates and the log
    // shows the full order.
    a.accepts = b.accepts = [](const URI&) { return false; };
    Manager manager;
    manager.addLoader("png", Texture::staticClassInfo(), &a, 10);
    manager.addLoader("png", Texture::staticClassInfo(), &b, 20);
    // The order was a at 10, b at 20. Registering a again at 30 replaces its old place, so b is
    // asked first and a only once for png.
    manager.addLoader("png", Texture::staticClassInfo(), &a, 30);  // a now comes after b
    manager.addLoader("jpg", Texture::staticClassInfo(), &a, 30);
    EXPECT_EQ(manager.get<Texture>(URI("assets://x.png")), nullptr);
    EXPECT_EQ(manager.get<Texture>(URI("assets://y")), nullptr);
    // x.png asks b, then a. The request for y has no extension: b tries png, its one extension,
    // then a tries png and jpg.
    EXPECT_EQ(log, (Log{"b:assets://x.png", "a:assets://x.png", "b:assets://y.png", "a:assets://y.png",
                        "a:assets://y.jpg"}));

    // Neither the bare base class nor a class outside the resources registers anything.
    dbg::PrintCapture capture;
    manager.addLoader("raw", Resource::staticClassInfo(), &a, 10);
    manager.addLoader("raw", engine::class_base::staticClassInfo(), &a, 10);
    // A null loader is ignored as well: the requests for z.raw below find nothing and log nothing.
    manager.addLoader("raw", Texture::staticClassInfo(), nullptr, 10);
    EXPECT_TRUE(
        capture.contains("Resources::addLoader - WARNING - 'engine::class_base' is not a resource class"));
    log.clear();
    EXPECT_EQ(manager.get(URI("assets://z.raw"), nullptr, nullptr, {}, Resource::staticClassInfo()), nullptr);
    EXPECT_EQ(manager.get<Texture>(URI("assets://z.raw")), nullptr);
    EXPECT_TRUE(log.empty());
}

TEST(ResourcesLoaders, AGivenLoaderLoadsWithoutLookingAtWhatIsHeld) {
    Log log;
    ProbeLoader<Texture> loader("given", log);
    Manager manager;
    const URI uri("assets://a.none");
    // No loader is registered for this extension, so the resource can only come from the loader
    // passed in.
    const auto first = manager.get(uri, nullptr, &loader, {}, Texture::staticClassInfo());
    ASSERT_NE(first, nullptr);
    // Held now: the typed request finds it, yet the given loader is called again.
    EXPECT_EQ(manager.get<Texture>(uri), first);
    dbg::PrintCapture capture;
    const auto second = manager.get(uri, nullptr, &loader, {}, Texture::staticClassInfo());
    EXPECT_NE(second, first);
    EXPECT_EQ(log, (Log{"given:assets://a.none", "given:assets://a.none"}));
    // A second object for the same URI and class is filed beside the first; the first stays the answer.
    EXPECT_EQ(manager.get<Texture>(uri), first);
    EXPECT_FALSE(capture.contains("Could not add resource"));
}

TEST(ResourcesLoaders, CreateMakesFromCallerDataByType) {
    Log log;
    ProbeLoader<Texture> loader("maker", log);
    Manager manager;
    manager.addLoader("quad", Texture::staticClassInfo(), &loader, 50);
    const std::string name = "generated";
    std::string data = name;
    // The type name is matched like a file extension, so quad finds the loader registered for it.
    // The data pointer has to be a std::string, as the probe's create casts it to one.
    const auto made = manager.create("quad", &data, nullptr, nullptr, {}, Texture::staticClassInfo());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getURI(), URI("made", "generated"));
    EXPECT_EQ(manager.get<Texture>(URI("made", "generated")), made);
    // No loader is registered for tri, so create returns null without calling any, and the log
    // keeps its single entry.
    EXPECT_EQ(manager.create("tri", &data, nullptr, nullptr, {}, Texture::staticClassInfo()), nullptr);
    EXPECT_EQ(log, (Log{"maker:create quad"}));
}

TEST(ResourcesLoaders, OptionsReachTheLoaderAndDefaultToAnEmptyList) {
    class OptionsLoader final : public engine::BasicResourceLoader {
    public:
        LoadOptions seen;
        [[nodiscard]] LoadResult load(engine::Resources& /*resources*/,
                                      const ResourceFetchFunction& /*fetch*/, const URI& requested,
                                      const URI& /*file*/, const LoadOptions& options,
                                      const class_info& /*wanted*/) override {
            // Copies the list, so it can be examined after the request has returned and the
            // caller's options are gone.
            seen = options;
            // Returned as an instance, so it is not filed. The second request for the same URI
            // therefore reaches the loader again instead of being answered from what is held.
            return {std::make_shared<Texture>(this, requested), std::nullopt, nullptr, true, false};
        }
    } loader;
    Manager manager;
    manager.addBuiltinLoader("options", Texture::staticClassInfo(), &loader, 50);
    const auto options = engine::Resources::createLoadOptions(engine::TextureOptions{5, false, false});
    ASSERT_NE(manager.get<Texture>(URI("builtin://options"), options.get()), nullptr);
    ASSERT_EQ(loader.seen.size(), 1U);
    EXPECT_EQ(loader.seen[0].first, "");
    EXPECT_EQ(std::get<engine::TextureOptions>(loader.seen[0].second),
              (engine::TextureOptions{5, false, false}));
    // Destroying a null list is allowed.
    engine::Resources::destroyLoadOptions(nullptr);
    ASSERT_NE(manager.get<Texture>(URI("builtin://options")), nullptr);
    // The second call replaced the copy of the first list with the empty default.
    EXPECT_TRUE(loader.seen.empty());
}

// Loaders read through the file system, which asks the mounted database named by the scheme.
class TextAsset : public Asset {
    KR_CLASS(TextAsset, Asset)
    TextAsset(ResourceLoader* loader, URI uri, std::string contents)
        : Asset(loader, std::move(uri)), text(std::move(contents)) {}
    std::string text;
};

// Reads the whole file into the resource. A file that cannot be opened gives the empty result and
// not a failure, which lets the manager go on to the next extension.
class TextLoader final : public engine::BasicResourceLoader {
public:
    [[nodiscard]] LoadResult load(engine::Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                  const URI& requested, const URI& file, const LoadOptions& /*options*/,
                                  const class_info& /*wanted*/) override {
        const auto opened = engine::FileSystem::instance().open(file);
        if (!opened) {
            return {};
        }
        std::string text;
        opened->readAll(text);
        return {std::make_shared<TextAsset>(this, requested, text), requested, nullptr, false, false};
    }
};

}  // namespace

// The macro needs global scope, so the unnamed namespace is closed before it and opened again
// after it. The short names still resolve there through that namespace and its using declarations.
KR_CLASS_IMPL(TextAsset, Asset, "test::TextAsset")

namespace {

TEST(ResourcesLoaders, ReadFilesOfTheMountedDatabaseTryingExtensions) {
    kr::test::TempDir dir;
    dir.write("notes.json", "{\"a\": 1}");
    dir.write("story.txt", "once");
    // The mount name is the scheme of the URIs below; the loader can open nothing under that
    // scheme until the folder is mounted.
    ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("resources-test", dir.path()));
    TextLoader loader;
    Manager manager;
    manager.addLoader("txt", TextAsset::staticClassInfo(), &loader, 50);
    manager.addLoader("json", TextAsset::staticClassInfo(), &loader, 50);

    // The request has no extension: notes.txt is tried first and cannot be opened, then notes.json
    // is read. The resource is still filed as notes, without the extension.
    const auto notes = manager.get<TextAsset>(URI("resources-test://notes"));
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->text, "{\"a\": 1}");
    EXPECT_EQ(notes->getURI(), URI("resources-test://notes"));
    const auto story = manager.get<TextAsset>(URI("resources-test://story.txt"));
    ASSERT_NE(story, nullptr);
    EXPECT_EQ(story->text, "once");
    EXPECT_EQ(manager.get<TextAsset>(URI("resources-test://missing")), nullptr);
    EXPECT_EQ(manager.get<TextAsset>(URI("resources-test://../escape.txt")), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Failed loads

TEST(ResourcesFailures, AFailedLoadIsNotTriedAgainUntilItsURIIsUnloaded) {
    Log log;
    ProbeLoader<Texture> loader("broken", log);
    loader.fails = true;
    Manager manager;
    // One failing loader serves both classes, so the size of the log counts the attempts: 1 for
    // Texture, 2 after Sound, 3 after the unload and 4 after other.png.
    manager.addLoader("png", Texture::staticClassInfo(), &loader, 50);
    manager.addLoader("png", Sound::staticClassInfo(), &loader, 50);
    const URI uri("assets://broken.png");

    EXPECT_EQ(manager.get<Texture>(uri), nullptr);
    EXPECT_EQ(manager.get<Texture>(uri), nullptr);
    // Untyped requests see no null resource either, the first time or later.
    EXPECT_EQ(manager.get(uri, nullptr, nullptr, {}, Texture::staticClassInfo()), nullptr);
    EXPECT_EQ(log, (Log{"broken:assets://broken.png"}));
    // The mark is for the class that failed; another class is loaded on its own.
    EXPECT_EQ(manager.get<Sound>(uri), nullptr);
    EXPECT_EQ(log.size(), 2U);

    // Unloading the URI removes the memory of the failure, so the next request calls the loader
    // again.
    manager.unload(uri);
    EXPECT_EQ(manager.get<Texture>(uri), nullptr);
    EXPECT_EQ(log.size(), 3U);

    // A null resource stays through unloadUnreferencedResources and reaches no group or suspend.
    auto group = std::make_shared<engine::ResourceGroup>("assets");
    manager.addResourceGroup(group);
    // The group accepts the scheme, so an empty member list means that the failed resource was
    // kept from it.
    EXPECT_EQ(manager.get<Texture>(URI("assets://other.png")), nullptr);
    EXPECT_TRUE(group->getMembers().empty());
    manager.unloadUnreferencedResources();
    // The failure is still remembered after the sweep: the log stays at 4.
    EXPECT_EQ(manager.get<Texture>(uri), nullptr);
    EXPECT_EQ(log.size(), 4U);
    manager.suspend();
    manager.resume();
    // Suspending or resuming a null resource through the probe would have added entries here.
    EXPECT_EQ(log.size(), 4U);
}

TEST(ResourcesFailures, FilingOneObjectTwiceUnderAURIIsRefused) {
    Log log;
    ProbeLoader<Texture> loader("loader", log);
    Manager manager;
    const URI uri("assets://twice.png");
    const auto texture = std::make_shared<Texture>(&loader, uri);
    EXPECT_TRUE(manager.fileLoaded(uri, texture, nullptr));
    // The same object under the same URI is refused even when another class is named.
    EXPECT_FALSE(manager.fileLoaded(uri, texture, &Asset::staticClassInfo()));
    EXPECT_FALSE(manager.fileLoaded(uri, nullptr, nullptr));
    // One object may be filed under several URIs.
    EXPECT_TRUE(manager.fileLoaded(URI("assets://alias.png"), texture, nullptr));

    dbg::PrintCapture capture;
    // Filing refused: the caller still receives the resource.
    EXPECT_EQ(manager.load({texture, uri, nullptr, false, false}, Texture::staticClassInfo(), {}), texture);
    EXPECT_TRUE(
        capture.contains("Resources::load - Could not add resource 'assets://twice.png' for canonical URI "
                         "'assets://twice.png' with class type 'test::Texture'"));
    // Two null resources for one class are refused, for two classes filed.
    const auto null = std::make_shared<engine::NullResource>(URI("assets://none.png"));
    EXPECT_TRUE(manager.fileLoaded(null->getURI(), null, &Texture::staticClassInfo()));
    EXPECT_FALSE(manager.fileLoaded(null->getURI(), std::make_shared<engine::NullResource>(null->getURI()),
                                    &Texture::staticClassInfo()));
    // For a null resource the class decides: the same object is accepted again because it now
    // stands for a failed Sound and not a failed Texture.
    EXPECT_TRUE(manager.fileLoaded(null->getURI(), null, &Sound::staticClassInfo()));
    // The four entries are twice.png, alias.png, and none.png once for Texture and once for Sound.
    EXPECT_EQ(manager.getAliveEntryCount(), 4U);
}

// A manager with a loader of "png" textures.
class PngManager : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the address of the loader is valid to
    // register.
    PngManager() { manager.addLoader("png", Texture::staticClassInfo(), &loader, 50); }

    // Where the log holds the entry; its size when it does not.
    [[nodiscard]] std::ptrdiff_t at(const std::string& entry) const {
        // A missing entry counts as coming last. A check that a missing x comes before y fails,
        // but one that x comes before a missing y passes, so the tests also check how many entries
        // there are.
        return std::find(log.begin(), log.end(), entry) - log.begin();
    }

    // The order of these three matters: the loader keeps the address of the log, and the manager,
    // declared last, is destroyed first while both still exist.
    Log log;
    ProbeLoader<Texture> loader{"loader", log};
    Manager manager;
};

// ---------------------------------------------------------------------------------------------
// Unloading

class ResourcesUnload : public PngManager {};

TEST_F(ResourcesUnload, AHeldResourceWaitsForItsLastHolderAndComesBackWhenAskedFor) {
    const URI uri("assets://held.png");
    dbg::PrintCapture capture;

    std::shared_ptr<Texture> held = manager.get<Texture>(uri);
    ASSERT_NE(held, nullptr);
    // The test still holds the object, so the entry moves from the alive table to the dead one,
    // and its memory goes on being counted.
    manager.unload(uri);
    EXPECT_TRUE(
        capture.contains("Resources:unload - 'assets://held.png' (test::Texture) will be deleted once all "
                         "external references are deleted"));
    EXPECT_EQ(manager.getAliveEntryCount(), 0U);
    EXPECT_EQ(manager.getDeadEntryCount(), 1U);
    EXPECT_GE(manager.getTotalMemoryUsage(), static_cast<std::int32_t>(sizeof(Texture)));

    // Asked for again: the same object, promoted, without loading.
    EXPECT_EQ(manager.get<Texture>(uri), held);
    EXPECT_TRUE(capture.contains("Resources - promoting 'assets://held.png' back to alive list"));
    EXPECT_EQ(manager.getAliveEntryCount(), 1U);
    EXPECT_EQ(manager.getDeadEntryCount(), 0U);
    EXPECT_EQ(log.size(), 1U);

    // By resource: the caller's own reference is not another holder.
    capture.clear();
    std::weak_ptr<Texture> watch = held;
    // Passing held does not count as somebody else holding the resource, so the entry is deleted
    // at once and no dead entry is made. The object itself lives until held is reset below.
    manager.unload(held);
    EXPECT_TRUE(capture.contains("Resources:unload - Deleted 'assets://held.png' (test::Texture)"));
    EXPECT_EQ(manager.getDeadEntryCount(), 0U);
    held.reset();
    EXPECT_TRUE(watch.expired());

    // Unloaded twice while held: one dead entry; once the holder lets go, the dead entry is dropped.
    held = manager.get<Texture>(uri);
    // The request between the two unloads brings the entry back to the alive table, so the second
    // unload moves it again instead of adding another.
    manager.unload(uri);
    (void)manager.get<Texture>(uri);
    manager.unload(uri);
    EXPECT_EQ(manager.getDeadEntryCount(), 1U);
    // A sweep keeps dead entries whose object is still held and drops them once the object is
    // gone.
    manager.unloadUnreferencedResources();
    EXPECT_EQ(manager.getDeadEntryCount(), 1U);
    held.reset();
    manager.unloadUnreferencedResources();
    EXPECT_EQ(manager.getDeadEntryCount(), 0U);
    EXPECT_EQ(manager.getTotalMemoryUsage(), 0);

    // Forced: dropped even while held, and no dead entry.
    held = manager.get<Texture>(uri);
    capture.clear();
    manager.unload(uri, true);
    EXPECT_TRUE(capture.contains("Resources:unload - Deleted 'assets://held.png' (test::Texture)"));
    EXPECT_EQ(manager.getDeadEntryCount(), 0U);
    // The forced unload left no entry to bring back, so this request loads a new object although
    // the old one still lives in held.
    EXPECT_NE(manager.get<Texture>(uri), held);
}

TEST_F(ResourcesUnload, UnreferencedChainsGoInOnePassNewestFirst) {
    // Made in this order: older, then newer.
    std::weak_ptr<Texture> older = manager.get<Texture>(URI("assets://older.png"));
    std::weak_ptr<Texture> newer = manager.get<Texture>(URI("assets://newer.png"));
    const auto builtin = manager.get<engine::Material>(URI("builtin://material/default_transparent"));
    ASSERT_FALSE(older.expired());
    ASSERT_FALSE(newer.expired());

    // The newer one depends on the older: both go in one pass.
    newer.lock()->addDependency(older.lock());
    manager.unloadUnreferencedResources();
    EXPECT_TRUE(newer.expired());
    EXPECT_TRUE(older.expired());
    // Builtin resources stay.
    EXPECT_EQ(manager.get<engine::Material>(URI("builtin://material/default_transparent")), builtin);

    // The older one depends on the newer: the dependency survives the first pass.
    older = manager.get<Texture>(URI("assets://older.png"));
    newer = manager.get<Texture>(URI("assets://newer.png"));
    // Now the newer one is looked at first while the older still refers to it, so it stays. Only
    // the second pass finds it free.
    older.lock()->addDependency(newer.lock());
    manager.unloadUnreferencedResources();
    EXPECT_TRUE(older.expired());
    EXPECT_FALSE(newer.expired());
    manager.unloadUnreferencedResources();
    EXPECT_TRUE(newer.expired());

    // What somebody holds stays.
    const auto kept = manager.get<Texture>(URI("assets://kept.png"));
    manager.unloadUnreferencedResources();
    EXPECT_EQ(manager.getAliveEntryCount(), 2U);  // kept, and the builtin material
}

TEST_F(ResourcesUnload, ByPatternMovesHeldEntriesToTheDeadTable) {
    const auto held = manager.get<Texture>(URI("assets://level1/a.png"));
    std::weak_ptr<Texture> loose = manager.get<Texture>(URI("assets://level1/b.png"));
    const auto other = manager.get<Texture>(URI("assets://level2/a.png"));
    const auto otherScheme = manager.get<Texture>(URI("scripts://level1/a.png"));
    dbg::PrintCapture capture;
    // Both level1 resources match under assets: a.png is held and becomes a dead entry, b.png is
    // dropped. The level2 one and the one under scripts stay alive, which makes the two entries
    // counted below.
    manager.unload("assets", "level1/.*");
    // Unlike unloading by URI, unloading by pattern prints nothing for the resources it removes or
    // moves.
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_TRUE(loose.expired());
    EXPECT_EQ(manager.getDeadEntryCount(), 1U);
    EXPECT_EQ(manager.getAliveEntryCount(), 2U);
    // This request brings a.png back to the alive table, hence the count of 3 in the checks that
    // follow.
    EXPECT_EQ(manager.get<Texture>(URI("assets://level1/a.png")), held);

    // The whole path must match; a pattern that does not compile unloads nothing.
    manager.unload("assets", "level");
    EXPECT_EQ(manager.getAliveEntryCount(), 3U);
    manager.unload("assets", "level(");
    EXPECT_TRUE(capture.contains("Resources::unload - error compiling regex: '"));
    EXPECT_EQ(manager.getAliveEntryCount(), 3U);

    // Clears both tables even though the test still holds several of the resources; the next
    // request for one of them loads a new object.
    manager.unloadAll();
    EXPECT_EQ(manager.getAliveEntryCount(), 0U);
    EXPECT_EQ(manager.getDeadEntryCount(), 0U);
    EXPECT_NE(manager.get<Texture>(URI("assets://level2/a.png")), other);
}

TEST_F(ResourcesUnload, ByAPatternThatCannotDecideKeepsTheResource) {
    // The pattern's look-aheads nest and stay open all along a path too long for the search's tables:
    // the search gives up on that path, and the resource is kept rather than unloaded on a guess.
    const std::string path = std::string(std::size_t{2} << 20, 'a') + ".png";
    std::weak_ptr<Texture> loose = manager.get<Texture>(URI("assets", path));
    // Must hold before the unload, or the check after it would say nothing about the resource
    // being kept.
    ASSERT_FALSE(loose.expired());
    // This path is short enough to decide on, and it matches: the a* parts take aa, then come b
    // and .png. It is held, so it becomes the one dead entry.
    const auto small = manager.get<Texture>(URI("assets://aab.png"));
    dbg::PrintCapture capture;
    manager.unload("assets", "a*(?:a*(?:a*b))\\.png");
    EXPECT_TRUE(capture.contains("Resources::unload - WARNING - 'assets://aaaa"));
    EXPECT_TRUE(capture.contains("' kept: the pattern could not decide on it"));
    EXPECT_FALSE(loose.expired());
    EXPECT_EQ(manager.getDeadEntryCount(), 1U);  // the short path it could decide on
}

TEST_F(ResourcesUnload, ADestructorThatCallsBackIntoTheManagerIsSafe) {
    // Each resource made gets a hook that unloads b and requests c from inside its destructor. The
    // manager may be in the middle of its own unloading at that moment, so its tables change under
    // it.
    loader.on_made = [](Manager& m, const std::shared_ptr<Resource>& made) {
        static_cast<Asset&>(*made).on_destroy = [owner = &m] {
            owner->unload(URI("assets://b.png"));
            (void)owner->get<Texture>(URI("assets://c.png"));
        };
    };
    for (const char* name : {"assets://a.png", "assets://b.png"}) {
        (void)manager.get<Texture>(URI(name));
    }
    // The three ways of unloading are tried in turn, each with at least one resource whose
    // destructor calls back. The requests for a in between supply a new one.
    manager.unloadUnreferencedResources();
    (void)manager.get<Texture>(URI("assets://a.png"));
    manager.unload("assets", ".*");
    (void)manager.get<Texture>(URI("assets://a.png"));
    manager.unloadAll();
    // The last of them loads c once more, without a callback of its own.
    loader.on_made = nullptr;
    manager.unloadAll();
    // The dying c requested c again, and the new one has no hook, so it stays as the single entry.
    EXPECT_EQ(manager.getAliveEntryCount(), 1U);
}

// ---------------------------------------------------------------------------------------------
// Groups

class ResourcesGroups : public PngManager {};

TEST_F(ResourcesGroups, TheNewestMatchingGroupCollectsAndUnloadsTogether) {
    manager.addBuiltinLoader("probe", Texture::staticClassInfo(), &loader, 50);
    const auto older = std::make_shared<engine::ResourceGroup>("assets");
    const auto newer = std::make_shared<engine::ResourceGroup>("assets", "ui/.*");
    manager.addResourceGroup(older);
    manager.addResourceGroup(newer);
    // A null group is ignored.
    manager.addResourceGroup(nullptr);

    // button.png fits both groups but goes only to the newer one; tree.png fits just the older.
    // The next two requests have other schemes and join neither.
    std::weak_ptr<Texture> button = manager.get<Texture>(URI("assets://ui/button.png"));
    std::weak_ptr<Texture> tree = manager.get<Texture>(URI("assets://world/tree.png"));
    (void)manager.get<Texture>(URI("assetsextra://ui/x.png"));
    (void)manager.get<Texture>(URI("builtin://probe"));
    ASSERT_EQ(newer->getMembers().size(), 1U);
    EXPECT_EQ(newer->getMembers()[0].lock(), button.lock());
    ASSERT_EQ(older->getMembers().size(), 1U);
    EXPECT_EQ(older->getMembers()[0].lock(), tree.lock());

    // Listed twice: the second unload finds nothing.
    newer->addResource(button.lock());
    dbg::PrintCapture capture;
    manager.unload(newer);
    EXPECT_TRUE(button.expired());
    EXPECT_FALSE(tree.expired());
    EXPECT_EQ(capture.messages().size(), 1U);
    // Members that died are skipped.
    manager.unload(newer);
    EXPECT_EQ(capture.messages().size(), 1U);

    // With the newer group gone, the next ui resource falls to the older one, while the removed
    // group keeps its two expired members.
    manager.removeResourceGroup(newer);
    (void)manager.get<Texture>(URI("assets://ui/again.png"));
    EXPECT_EQ(older->getMembers().size(), 2U);
    EXPECT_EQ(newer->getMembers().size(), 2U);

    // A group whose scheme pattern does not compile collects everything while it is the newest.
    capture.clear();
    const auto broken = std::make_shared<engine::ResourceGroup>("(", "x");
    EXPECT_TRUE(capture.contains("ResourceGroup::ResourceGroup(scheme_regex) - error compiling regex: '"));
    manager.addResourceGroup(broken);
    (void)manager.get<Texture>(URI("scripts://z.png"));
    EXPECT_EQ(broken->getMembers().size(), 1U);
}

// ---------------------------------------------------------------------------------------------
// Instances, observers and statistics

TEST(ResourcesInstances, InstancesAreWatchedWeaklyAndPruned) {
    // Records the URI of each resource the manager announces; instances are announced too,
    // although they are not filed.
    class Observer final : public engine::ResourceObserver {
    public:
        Log seen;
        void onResourceAdded(const std::shared_ptr<Resource>& resource) override {
            seen.push_back(resource->getURI().getURI());
        }
    };
    Log log;
    ProbeLoader<Texture> loader("instance", log);
    loader.instance = true;
    Manager manager;
    const auto observer = std::make_shared<Observer>();
    manager.addObserver(observer);
    manager.addBuiltinLoader("instance", Texture::staticClassInfo(), &loader, 50);
    auto first = manager.get<Texture>(URI("builtin://instance"));
    // An instance is not found by a later request, so the loader runs again and gives a second
    // object for the same URI.
    const auto second = manager.get<Texture>(URI("builtin://instance"));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(manager.getInstanceCount(), 2U);
    EXPECT_EQ(manager.getAliveEntryCount(), 0U);
    EXPECT_EQ(observer->seen, (Log{"builtin://instance", "builtin://instance"}));
    first.reset();
    // Removes the record of the first instance, whose last holder let go above; the second is
    // still held and stays.
    manager.pruneInstances();
    EXPECT_EQ(manager.getInstanceCount(), 1U);
    manager.removeObserver(observer);
    (void)manager.get<Texture>(URI("builtin://instance"));
    // The third instance was made after the observer was removed, so the list still has two
    // entries.
    EXPECT_EQ(observer->seen.size(), 2U);
}

// ---------------------------------------------------------------------------------------------
// Suspend, resume and the task queue

class ResourcesSuspend : public PngManager {};

TEST_F(ResourcesSuspend, DependantsGoFirstAndComeBackLast) {
    manager.addLoader("mat", Texture::staticClassInfo(), &loader, 50);
    manager.addBuiltinLoader("instance", Texture::staticClassInfo(), &loader, 50);
    const auto a = manager.get<Texture>(URI("assets://a.png"));
    const auto b = manager.get<Texture>(URI("assets://b.png"));
    const auto m = manager.get<Texture>(URI("assets://m.mat"));
    const auto n = manager.get<Texture>(URI("assets://n.mat"));
    m->addDependency(a);
    m->addDependency(b);
    n->addDependency(b);  // b is shared: suspended and resumed once
    // A dead entry that is still held and a living instance take part; a dead one that died does not.
    const auto dead = manager.get<Texture>(URI("assets://dead.png"));
    manager.unload(URI("assets://dead.png"));
    (void)manager.get<Texture>(URI("assets://gone.png"));
    // The switch is on for one request only: that resource is watched as an instance, and those
    // requested later are filed again.
    loader.instance = true;
    const auto instance = manager.get<Texture>(URI("builtin://instance"));
    loader.instance = false;
    // A dependency that is held nowhere else is reached through its dependant.
    const auto hidden = std::make_shared<Texture>(&loader, URI("assets://hidden"));
    instance->addDependency(hidden);
    {
        // The block ends the last reference to gone.png, leaving a dead entry without an object by
        // the time suspend runs.
        const auto gone = manager.get<Texture>(URI("assets://gone.png"));
        manager.unload(URI("assets://gone.png"));
    }
    log.clear();

    manager.suspend();
    // Seven are suspended: a, b, m, n, dead, the instance and hidden. The shared b counts once,
    // and gone is skipped.
    EXPECT_EQ(log.size(), 7U);
    for (const char* name : {"a.png", "b.png", "m.mat", "n.mat", "dead.png", "instance", "hidden"}) {
        EXPECT_EQ(std::count(log.begin(), log.end(), std::string("suspend:") + name), 1) << name;
    }
    // A dependant is suspended before what it depends on. For a and b no order between them is
    // required.
    EXPECT_LT(at("suspend:m.mat"), at("suspend:a.png"));
    EXPECT_LT(at("suspend:m.mat"), at("suspend:b.png"));
    EXPECT_LT(at("suspend:n.mat"), at("suspend:b.png"));
    EXPECT_LT(at("suspend:instance"), at("suspend:hidden"));
    EXPECT_TRUE(hidden->isSuspended());
    // Made while suspended: not marked.
    const auto made = manager.get<Texture>(URI("assets://new.png"));
    EXPECT_FALSE(made->isSuspended());

    log.clear();
    manager.resume();
    // The eighth is new.png: resume also calls the loader for a resource that was made after the
    // suspend and was not marked.
    EXPECT_EQ(log.size(), 8U);  // and the new one
    EXPECT_LT(at("resume:a.png"), at("resume:m.mat"));
    EXPECT_LT(at("resume:b.png"), at("resume:m.mat"));
    EXPECT_LT(at("resume:b.png"), at("resume:n.mat"));
    EXPECT_LT(at("resume:hidden"), at("resume:instance"));
    EXPECT_FALSE(m->isSuspended());
    // A space appears only in the " marked" suffix, so none means that each mark was cleared
    // before the loader was called.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& e) { return e.find(' ') != std::string::npos; }),
              0);
}

TEST_F(ResourcesSuspend, ACycleIsReportedAndEveryResourceStillTakesPart) {
    const auto a = manager.get<Texture>(URI("assets://a.png"));
    const auto b = manager.get<Texture>(URI("assets://b.png"));
    const auto c = manager.get<Texture>(URI("assets://c.png"));
    // a and b depend on each other, and c hangs from b outside the cycle. No order can satisfy a
    // and b both, so the test asks only that each takes part once.
    a->addDependency(b);
    b->addDependency(a);
    b->addDependency(c);
    log.clear();
    dbg::PrintCapture capture;
    manager.suspend();
    EXPECT_TRUE(capture.contains("Resources::suspend - WARNING - The graph must be a DAG."));
    manager.resume();
    EXPECT_TRUE(capture.contains("Resources::resume - WARNING - The graph must be a DAG."));
    // Three suspends and three resumes, as the log was not cleared between the two calls.
    ASSERT_EQ(log.size(), 6U);
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        EXPECT_EQ(std::count(log.begin(), log.end(), std::string("suspend:") + name), 1) << name;
        EXPECT_EQ(std::count(log.begin(), log.end(), std::string("resume:") + name), 1) << name;
    }
    // Outside the cycle the order holds.
    EXPECT_LT(at("suspend:b.png"), at("suspend:c.png"));
    EXPECT_LT(at("resume:c.png"), at("resume:b.png"));
    b->removeDependency(a);  // lets them go
}

TEST(ResourcesTasks, TheManagerRunsTasksPostedWhileItGoesAndDropsTheQueued) {
    Log log;
    ProbeLoader<Texture> loader("loader", log);
    // Declared outside the block, so the tasks can still write to it while the manager is being
    // destroyed.
    Log ran;
    {
        Manager manager;
        manager.addLoader("png", Texture::staticClassInfo(), &loader, 50);
        loader.on_made = [&ran](Manager& m, const std::shared_ptr<Resource>& made) {
            // The hook posts a task when the resource dies. The manager holds a.png alone, so that
            // happens during the manager's own destruction.
            static_cast<Asset&>(*made).on_destroy = [&ran, owner = &m] {
                owner->runOrQueue([&ran] { ran.push_back("teardown"); });
            };
        };
        (void)manager.get<Texture>(URI("assets://a.png"));
        manager.runOrQueue([&ran] { ran.push_back("queued"); });
        manager.runOrQueue([&ran, &manager] {
            ran.push_back("first");
            // Posted while the queue is being flushed, and run by that same flush, after the task
            // that posted it.
            manager.runOrQueue([&ran] { ran.push_back("posted meanwhile"); });
        });
        manager.flush();
        EXPECT_EQ(ran, (Log{"queued", "first", "posted meanwhile"}));
        EXPECT_EQ(manager.getTaskQueue().pendingTasks(), 0U);
        ran.clear();
        // Still queued when the block ends. The manager drops it unrun, but does run the task that
        // the dying resource posts, so teardown is the only entry left in the log.
        manager.runOrQueue([&ran] { ran.push_back("never"); });
    }
    EXPECT_EQ(ran, (Log{"teardown"}));
}

}  // namespace
