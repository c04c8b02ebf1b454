#pragma once

#include <memory>

namespace engine {

class Resource;

// What a loader's instantiate hands the caller of a request: the loaded resource itself, or a
// per-use object made from it (a texture instance).
struct InstanceResult {
    std::shared_ptr<Resource> resource;
    // When set, and `resource` is not `source`, the manager watches `resource` as an instance.
    bool registerInstance = false;
    // Carried along for the loader's own use; the manager does not read it.
    bool secondFlag = false;
    // The resource the object was made from; after a load the manager sets it to the loaded one.
    std::shared_ptr<Resource> source;
};

}  // namespace engine
