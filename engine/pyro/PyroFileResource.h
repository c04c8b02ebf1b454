#pragma once
// A ".pyro" effect file as a resource: the kit's file with the textures of its shapes, and its emitters
// by name. It depends on the particle library, which thus outlives it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/resources/Resource.h"

namespace PyroParticles {
class IPyroFile;
}

namespace engine::pyro {

class PyroEmitter;
class PyroLibraryResource;

class PyroFileResource final : public Resource {
    KR_CLASS(PyroFileResource, Resource)

    // `library` is not owned: the loader adds it to the dependencies.
    PyroFileResource(ResourceLoader* loader, URI uri, std::unique_ptr<PyroParticles::IPyroFile> file,
                     PyroLibraryResource* library);
    // The kit file lets its textures go before it is deleted.
    ~PyroFileResource() override;

    [[nodiscard]] std::uint32_t getEmitterCount() const;
    // The name of the emitter at `index`; none outside 0 to count - 1.
    [[nodiscard]] std::optional<std::string> getEmitterName(std::int64_t index) const;
    // A new instance of the named emitter, holding this file alive; null, with a warning, for a name
    // the file does not hold (and for a file resource that no shared pointer owns).
    [[nodiscard]] std::shared_ptr<PyroEmitter> createEmitter(const std::string& name);

    [[nodiscard]] PyroParticles::IPyroFile& getKitFile() { return *m_file; }
    [[nodiscard]] PyroLibraryResource* getLibrary() const { return m_library; }

private:
    std::unique_ptr<PyroParticles::IPyroFile> m_file;
    PyroLibraryResource* m_library;
};

}  // namespace engine::pyro
