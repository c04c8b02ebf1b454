#pragma once

#include <memory>
#include <optional>

#include "engine/core/URI.h"

namespace engine {

class Resource;
namespace casting {
struct class_info;
}

// What a loader's load or create made, and how the manager is to keep it.
struct LoadResult {
    // Null when the loader made nothing; the manager then tries the next loader.
    std::shared_ptr<Resource> resource;
    // When present, the resource is filed under this URI and later requests for it are answered
    // without loading. Loaders nearly always give the requested URI.
    std::optional<URI> canonicalUri;
    // The class the resource is filed under; null for the resource's own class.
    const casting::class_info* resourceClass = nullptr;
    // Without a canonical URI: the manager watches the resource weakly as an instance.
    bool keepAsInstance = false;
    // Carried along for the loader's own use; the manager does not read it.
    bool secondFlag = false;
};

}  // namespace engine
