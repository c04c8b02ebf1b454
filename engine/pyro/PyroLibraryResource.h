#pragma once
// The one particle library of the process ("builtin://pyro_library"): it owns the particle kit's
// library and the drawing device the kit works through, and every effect file depends on it.

#include <memory>
#include <utility>

#include "engine/resources/Resource.h"

namespace PyroParticles {
class IPyroParticleLibrary;
}

namespace engine::pyro {

class PyroRenderer;

class PyroLibraryResource : public Resource {
    KR_CLASS(PyroLibraryResource, Resource)

    ~PyroLibraryResource() override;

    // "builtin://pyro_library".
    [[nodiscard]] static const URI& libraryURI();

    // The kit's library, initialised with this resource's device.
    [[nodiscard]] virtual PyroParticles::IPyroParticleLibrary& getKitLibrary() = 0;
    // A renderer of its own (batches and a vertex buffer sized for the library's vertex memory),
    // watched by the resource manager as an instance.
    [[nodiscard]] virtual std::shared_ptr<PyroRenderer> createRenderer() = 0;

protected:
    PyroLibraryResource(ResourceLoader* loader, URI uri) : Resource(loader, std::move(uri)) {}
};

}  // namespace engine::pyro
