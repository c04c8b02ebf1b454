#include "engine/pyro/PyroResourceLoader.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/dbg/Print.h"
#include "engine/files/File.h"
#include "engine/files/FileSystem.h"
#include "engine/pyro/PyroFileIO.h"
#include "engine/pyro/PyroFileResource.h"
#include "engine/pyro/PyroLibraryResourceImpl.h"
#include "engine/resources/Resources.h"
#include "os/particles/CPyroException.h"
#include "os/particles/IPyroFile.h"
#include "os/particles/IPyroParticleLibrary.h"

KR_CLASS_IMPL(engine::pyro::PyroResourceLoader, engine::BasicResourceLoader,
              "engine::pyro::PyroResourceLoader")

namespace engine::pyro {

namespace {

void installLoaders(void* /*userData*/, Resources* resources) {
    PyroResourceLoader* const loader = &PyroResourceLoader::instance();
    resources->addLoader("pyro", PyroFileResource::staticClassInfo(), loader, PyroResourceLoader::kPriority);
    resources->addBuiltinLoader(PyroLibraryResource::libraryURI().path(),
                                PyroLibraryResource::staticClassInfo(), loader,
                                PyroResourceLoader::kPriority);
}

const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installLoaders);

}  // namespace

PyroResourceLoader& PyroResourceLoader::instance() {
    static PyroResourceLoader loader;
    return loader;
}

LoadResult PyroResourceLoader::load(Resources& resources, const ResourceFetchFunction& /*fetch*/,
                                    const URI& requested, const URI& file, const LoadOptions& /*options*/,
                                    const casting::class_info& /*wanted*/) {
    if (requested == PyroLibraryResource::libraryURI()) {
        std::shared_ptr<PyroLibraryResourceImpl> library =
            PyroLibraryResourceImpl::create(resources, this, requested);
        if (!library) {
            return {};
        }
        return {std::move(library), requested, nullptr, true, false};
    }
    const std::shared_ptr<PyroLibraryResource> library =
        resources.get<PyroLibraryResource>(PyroLibraryResource::libraryURI());
    if (!library) {
        return {};
    }
    const std::shared_ptr<File> opened = FileSystem::instance().open(file);
    if (!opened) {
        return {};
    }
    std::vector<std::uint8_t> bytes;
    opened->readAll(bytes);
    PyroFileIO io(std::move(bytes));
    std::shared_ptr<PyroFileResource> resource;
    try {
        std::unique_ptr<PyroParticles::IPyroFile> kitFile = library->getKitLibrary().loadFile(io);
        if (!kitFile) {
            return {};
        }
        resource = std::make_shared<PyroFileResource>(this, requested, std::move(kitFile), library.get());
        resource->getKitFile().createTextures();
    } catch (const PyroParticles::CPyroException& error) {
        dbg::print("PyroParticlesLoader::load: %s", error.what());
        return {};
    }
    resource->addDependency(library);
    return {std::move(resource), requested, nullptr, true, false};
}

void PyroResourceLoader::suspend(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                 const std::shared_ptr<Resource>& resource) {
    if (PyroFileResource* const file = PyroFileResource::fast_cast(resource.get())) {
        file->getKitFile().destroyTextures();
    }
}

void PyroResourceLoader::resume(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                const std::shared_ptr<Resource>& resource) {
    if (PyroFileResource* const file = PyroFileResource::fast_cast(resource.get())) {
        file->getKitFile().createTextures();
    } else if (PyroLibraryResourceImpl* const library = PyroLibraryResourceImpl::fast_cast(resource.get())) {
        library->fillIndexBuffer();
    }
}

}  // namespace engine::pyro
