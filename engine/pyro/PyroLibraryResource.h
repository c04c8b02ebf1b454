#pragma once
// The one particle library of the process ("builtin://pyro_library"): it owns the particle kit's
// library and the drawing device the kit works through, and every effect file depends on it.

#include <utility>

#include "engine/resources/Resource.h"

namespace PyroParticles {
class IPyroParticleLibrary;
}

namespace engine::pyro {

class PyroLibraryResource : public Resource {
    KR_CLASS(PyroLibraryResource, Resource)

    ~PyroLibraryResource() override;

    // "builtin://pyro_library".
    [[nodiscard]] static const URI& libraryURI();

    // The kit's library, initialised with this resource's device.
    [[nodiscard]] virtual PyroParticles::IPyroParticleLibrary& getKitLibrary() = 0;

protected:
    PyroLibraryResource(ResourceLoader* loader, URI uri) : Resource(loader, std::move(uri)) {}
};

}  // namespace engine::pyro
