#pragma once
// What makes resources. The manager picks loaders by builtin name or file extension and calls them
// through five operations; a loader is a static object that lives for the whole process, and the
// resources it makes remember it.

#include <memory>
#include <string>

#include "engine/core/URI.h"
#include "engine/core/casting/ClassInfo.h"
#include "engine/resources/InstanceResult.h"
#include "engine/resources/LoadOptions.h"
#include "engine/resources/LoadResult.h"
#include "engine/resources/ResourceFetchFunction.h"

namespace engine {

class Resource;
class Resources;

class ResourceLoader : public class_base {
    KR_CLASS(ResourceLoader, class_base)

    ~ResourceLoader() override;

    // Makes the resource for `requested`, reading `file`: the same URI, except when the manager tries
    // the registered extensions for a URI without one, where `file` has "." and the extension
    // appended to its path. An empty result is not an error: the manager tries the next loader.
    [[nodiscard]] virtual LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                          const URI& requested, const URI& file, const LoadOptions& options,
                                          const casting::class_info& wanted) = 0;
    // Makes a resource from data the caller passes; `type` selects the loader as an extension does.
    [[nodiscard]] virtual LoadResult create(Resources& resources, const ResourceFetchFunction& fetch,
                                            const std::string& type, void* data, const LoadOptions& options,
                                            const casting::class_info& wanted) = 0;
    // Called each time the manager hands out a resource of this loader: what the caller receives.
    [[nodiscard]] virtual InstanceResult instantiate(Resources& resources, const ResourceFetchFunction& fetch,
                                                     const std::shared_ptr<Resource>& resource) = 0;
    // Releases what cannot outlive the drawing context (GPU objects); resume rebuilds it. Called in
    // dependency order: a resource is suspended before what it uses and resumed after it.
    virtual void suspend(Resources& resources, const ResourceFetchFunction& fetch,
                         const std::shared_ptr<Resource>& resource) = 0;
    virtual void resume(Resources& resources, const ResourceFetchFunction& fetch,
                        const std::shared_ptr<Resource>& resource) = 0;

protected:
    ResourceLoader() = default;
};

}  // namespace engine
