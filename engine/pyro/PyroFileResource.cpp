#include "engine/pyro/PyroFileResource.h"

#include <utility>

#include "engine/core/dbg/Print.h"
#include "engine/pyro/PyroEmitter.h"
#include "os/particles/CPyroException.h"
#include "os/particles/IPyroFile.h"
#include "os/particles/IPyroParticleEmitter.h"

KR_CLASS_IMPL(engine::pyro::PyroFileResource, engine::Resource, "engine::pyro::PyroFileResource")

namespace engine::pyro {

PyroFileResource::PyroFileResource(ResourceLoader* loader, URI uri,
                                   std::unique_ptr<PyroParticles::IPyroFile> file,
                                   PyroLibraryResource* library)
    : Resource(loader, std::move(uri)), m_file(std::move(file)), m_library(library) {}

PyroFileResource::~PyroFileResource() {
    if (m_file) {
        m_file->destroyTextures();
    }
}

std::uint32_t PyroFileResource::getEmitterCount() const {
    return m_file->getEmitterCount();
}

std::optional<std::string> PyroFileResource::getEmitterName(std::int64_t index) const {
    if (index < 0 || index >= static_cast<std::int64_t>(m_file->getEmitterCount())) {
        return std::nullopt;
    }
    const char* const name = m_file->getEmitterPrototypeName(static_cast<std::uint32_t>(index));
    if (name == nullptr) {
        return std::nullopt;
    }
    return std::string(name);
}

std::shared_ptr<PyroEmitter> PyroFileResource::createEmitter(const std::string& name) {
    auto self = std::static_pointer_cast<PyroFileResource>(weak_from_this().lock());
    if (!self) {
        dbg::print("PyroFileResource::createEmitter - WARNING - the file %s is owned by no shared pointer",
                   getURI().getURI().c_str());
        return nullptr;
    }
    std::unique_ptr<PyroParticles::IPyroParticleEmitter> emitter;
    try {
        emitter = m_file->createEmitter(name);
    } catch (const PyroParticles::CPyroException& error) {
        dbg::print("PyroFileResource::createEmitter - WARNING - %s: %s", getURI().getURI().c_str(),
                   error.what());
        return nullptr;
    }
    if (!emitter) {
        return nullptr;
    }
    return std::make_shared<PyroEmitter>(std::move(self), std::move(emitter));
}

}  // namespace engine::pyro
