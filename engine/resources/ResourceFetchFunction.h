#pragma once

#include <functional>
#include <memory>

namespace engine {

class Resource;
class URI;
namespace casting {
struct class_info;
}

// What the manager hands every loader call: the resource it already holds for a URI and a class,
// or null. Loaders reuse what is loaded through it instead of loading it again.
using ResourceFetchFunction =
    std::function<std::shared_ptr<Resource>(const URI& uri, const casting::class_info& resourceClass)>;

}  // namespace engine
