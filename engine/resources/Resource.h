#pragma once
// The base of every asset the manager hands out: shared through std::shared_ptr (always made with
// make_shared, so shared_from_this holds for every live resource), known by the URI it was made
// for, remembering the loader that made it, and keeping the resources it uses alive.
//
// Dependencies are strong references; the manager orders suspension and resumption by them, so they
// must not form a cycle. The first three sit in inline slots; a fourth moves all of them, in slot
// order, into a vector, which then holds every dependency for good.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/URI.h"
#include "engine/core/casting/ClassInfo.h"

namespace engine {

class ResourceLoader;
class Resources;

class Resource : public class_base, public std::enable_shared_from_this<Resource> {
    KR_CLASS(Resource, class_base)

    // Without a loader: made by code, suspended and resumed by nobody but the manager's marking.
    Resource();
    // The loader is not owned: loaders are static objects that outlive every resource.
    explicit Resource(ResourceLoader* loader);
    Resource(ResourceLoader* loader, URI uri);
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;
    ~Resource() override;

    [[nodiscard]] const URI& getURI() const { return m_uri; }
    // Unique in the process, counting up from 1 in the order resources are made.
    [[nodiscard]] std::int32_t getId() const { return m_id; }
    [[nodiscard]] ResourceLoader* getLoader() const { return m_loader; }
    // From the manager's suspend of this resource until its resume.
    [[nodiscard]] bool isSuspended() const { return m_suspended; }

    // A byte estimate the manager sums; the base counts the object itself.
    [[nodiscard]] virtual std::int32_t getMemoryUsage() const;

    // A null resource is ignored. No duplicate check: test hasDependency first where it matters.
    void addDependency(const std::shared_ptr<Resource>& dependency);
    // Inline: clears every slot that holds it. In the vector: erases the first occurrence.
    void removeDependency(const std::shared_ptr<Resource>& dependency);
    [[nodiscard]] bool hasDependency(const std::shared_ptr<Resource>& dependency) const;
    [[nodiscard]] std::size_t getDependencyCount() const;
    // Index 0 up to getDependencyCount() - 1, in the order they were added; null beyond.
    [[nodiscard]] std::shared_ptr<Resource> getDependency(std::size_t index) const;

    // Loaders call it on what they have just made; it has no effect.
    void touch() const {}

protected:
    // For resources whose URI is known only once they are made (a texture learns the URI it was
    // requested by after its file was decoded); before the manager files them.
    void setURI(URI uri) { m_uri = std::move(uri); }

private:
    friend class Resources;
    void setSuspended(bool suspended) { m_suspended = suspended; }

    static constexpr std::size_t kInlineDependencies = 3;

    URI m_uri;
    std::int32_t m_id;
    ResourceLoader* m_loader = nullptr;
    bool m_suspended = false;
    std::array<std::shared_ptr<Resource>, kInlineDependencies> m_dependencies;
    std::optional<std::vector<std::shared_ptr<Resource>>> m_more_dependencies;
};

}  // namespace engine
