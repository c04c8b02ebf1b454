// The resource manager driven the way scripts drive it: requests, unloads by URI, resource, group and
// pattern (patterns as scripts write them), groups, dependencies between held resources (cycles
// included), sweeps, suspend and resume, and resources whose destruction calls back into the manager.
//
// Input: a sequence of operations, one byte each, most followed by argument bytes; patterns are a
// length byte and that many bytes. A URI byte picks one of a small set of URIs, so that operations meet.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/resources/BasicResourceLoader.h"
#include "engine/resources/ResourceGroup.h"
#include "engine/resources/Resources.h"

namespace fuzz_resources {

// Its destruction posts a request, the way GPU resources post their deletion.
class Prop : public engine::Resource {
    KR_CLASS(Prop, engine::Resource)
    Prop(engine::ResourceLoader* loader, engine::URI uri) : Resource(loader, std::move(uri)) {}
    ~Prop() override;
    engine::Resources* manager = nullptr;
};

}  // namespace fuzz_resources

KR_CLASS_IMPL(fuzz_resources::Prop, engine::Resource, "fuzz::Prop")

namespace fuzz_resources {

Prop::~Prop() {
    if (manager != nullptr) {
        engine::Resources* resources = manager;
        resources->runOrQueue([resources] { (void)resources->get<Prop>(engine::URI("assets://p0.png")); });
    }
}

namespace {

class Manager : public engine::Resources {
public:
    Manager() = default;
};

// Every Prop ever made, so that the dependencies can be cleared at the end: a cycle would keep its
// members alive for good.
std::vector<std::weak_ptr<engine::Resource>> g_made;

// "png": a prop; "mat": a prop whose destruction calls back; "bad": a failed load; "builtin://instance":
// a new prop for every request.
class PropLoader final : public engine::BasicResourceLoader {
public:
    [[nodiscard]] engine::LoadResult load(engine::Resources& resources,
                                          const engine::ResourceFetchFunction& /*fetch*/,
                                          const engine::URI& requested, const engine::URI& file,
                                          const engine::LoadOptions& /*options*/,
                                          const engine::casting::class_info& wanted) override {
        const std::string extension = file.getExtension();
        if (extension == "bad") {
            return failed(requested, wanted);
        }
        auto prop = std::make_shared<Prop>(this, requested);
        g_made.push_back(prop);
        if (extension == "mat") {
            prop->manager = &resources;
        }
        if (requested.scheme() == "builtin") {
            return {prop, std::nullopt, nullptr, true, false};
        }
        return {prop, requested, nullptr, false, false};
    }
};

PropLoader g_loader;

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    [[nodiscard]] bool done() const { return m_at >= m_size; }
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::string text() {
        const std::size_t length = byte() % 16;
        std::string out;
        while (out.size() < length && !done()) {
            out.push_back(static_cast<char>(byte()));
        }
        return out;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

engine::URI pickURI(std::uint8_t b) {
    static const char* const kSchemes[] = {"assets", "scripts", "builtin"};
    static const char* const kExtensions[] = {".png", ".mat", ".bad", ""};
    const std::uint8_t scheme = b % 3;
    if (scheme == 2) {
        return engine::URI("builtin", (b & 8) != 0 ? "instance" : "material/default_transparent");
    }
    return engine::URI(kSchemes[scheme], "p" + std::to_string((b >> 2) % 4) + kExtensions[(b >> 4) % 4]);
}

void run(Reader& in) {
    Manager manager;
    manager.addLoader("png", Prop::staticClassInfo(), &g_loader, 50);
    manager.addLoader("mat", Prop::staticClassInfo(), &g_loader, 50);
    manager.addLoader("bad", Prop::staticClassInfo(), &g_loader, 50);
    manager.addBuiltinLoader("instance", Prop::staticClassInfo(), &g_loader, 50);
    constexpr std::size_t kSlots = 8;
    std::vector<std::shared_ptr<engine::Resource>> held(kSlots);
    std::vector<std::shared_ptr<engine::ResourceGroup>> groups;
    const auto slot = [&in, &held]() -> std::shared_ptr<engine::Resource>& {
        return held[in.byte() % kSlots];
    };

    for (int steps = 0; steps < 256 && !in.done(); ++steps) {
        switch (in.byte() % 18) {
            case 0: {
                const engine::URI uri = pickURI(in.byte());
                slot() = manager.get(uri, nullptr, nullptr, engine::LoadFlags::kBoth,
                                     engine::Resource::staticClassInfo());
                break;
            }
            case 1: {
                const engine::URI uri = pickURI(in.byte());
                slot() = manager.get<Prop>(uri);
                break;
            }
            case 2:
                slot().reset();
                break;
            case 3:
                manager.unload(pickURI(in.byte()), (in.byte() & 1) != 0);
                break;
            case 4: {
                const bool force = (in.byte() & 1) != 0;
                manager.unload(slot(), force);
                break;
            }
            case 5: {
                const std::string scheme = (in.byte() & 1) != 0 ? "assets" : "scripts";
                manager.unload(scheme, in.text());
                break;
            }
            case 6: {
                const std::string scheme = in.text();
                const std::string path = in.text();
                groups.push_back(std::make_shared<engine::ResourceGroup>(scheme, path));
                manager.addResourceGroup(groups.back());
                break;
            }
            case 7:
                if (!groups.empty()) {
                    manager.removeResourceGroup(groups[in.byte() % groups.size()]);
                }
                break;
            case 8:
                if (!groups.empty()) {
                    manager.unload(groups[in.byte() % groups.size()]);
                }
                break;
            case 9: {
                const auto& from = slot();
                const auto& to = slot();
                if (from) {
                    from->addDependency(to);
                }
                break;
            }
            case 10: {
                const auto& from = slot();
                const auto& to = slot();
                if (from) {
                    from->removeDependency(to);
                }
                break;
            }
            case 11:
                manager.unloadUnreferencedResources();
                break;
            case 12:
                manager.unloadAll();
                break;
            case 13:
                manager.suspend();
                break;
            case 14:
                manager.resume();
                break;
            case 15:
                manager.pruneInstances();
                break;
            case 16:
                manager.flush();
                break;
            default:
                (void)manager.getTotalMemoryUsage();
                (void)manager.findLoaded(pickURI(in.byte()), Prop::staticClassInfo());
                break;
        }
    }
    manager.flush();
}

}  // namespace
}  // namespace fuzz_resources

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_resources::Reader in(data, size);
    fuzz_resources::run(in);
    // What a cycle kept alive outlives the manager: it must not call back into it as it goes.
    std::vector<std::shared_ptr<engine::Resource>> survivors;
    for (const auto& made : fuzz_resources::g_made) {
        if (auto resource = made.lock()) {
            static_cast<fuzz_resources::Prop&>(*resource).manager = nullptr;
            survivors.push_back(std::move(resource));
        }
    }
    for (const auto& resource : survivors) {
        while (resource->getDependencyCount() > 0) {
            resource->removeDependency(resource->getDependency(0));
        }
    }
    survivors.clear();
    fuzz_resources::g_made.clear();
    return 0;
}
