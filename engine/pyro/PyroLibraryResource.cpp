#include "engine/pyro/PyroLibraryResource.h"

KR_CLASS_IMPL(engine::pyro::PyroLibraryResource, engine::Resource, "engine::pyro::PyroLibraryResource")

namespace engine::pyro {

PyroLibraryResource::~PyroLibraryResource() = default;

const URI& PyroLibraryResource::libraryURI() {
    static const URI uri("builtin", "pyro_library");
    return uri;
}

}  // namespace engine::pyro
