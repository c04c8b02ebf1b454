/*
 * Registers one shared loader for both model file extensions and answers file, skeleton and mesh
 * requests with it. A file request reads and prepares the kit file; the other two first get the
 * file resource through the manager, then ask it for the resource of its first model. Failures
 * come back as an empty LoadResult. Suspend and resume go by the concrete type of the resource and
 * pass the call on to it, under the same device condition in both directions.
 */
#include "engine/models/GrannyResourceLoader.h"

#include "engine/core/dbg/Print.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/GrannyStaticBatchMeshResource.h"
#include "engine/models/GrannyStaticMeshResource.h"
#include "engine/models/SkeletonMeshSource.h"
#include "engine/models/SkeletonResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "os/model/File.h"

KR_CLASS_IMPL(engine::GrannyResourceLoader, engine::BasicResourceLoader, "engine::GrannyResourceLoader")

namespace engine {

namespace {

constexpr std::int32_t kPriority = 50;

// Registers the types asked for, not the types made: a mesh request names the base MeshResource,
// although the object handed back comes from the file resource's static mesh builder. Three types
// and two extensions give six registrations.
void installLoaders(void* /*userData*/, Resources* resources) {
    GrannyResourceLoader* const loader = &GrannyResourceLoader::instance();
    for (const casting::class_info* type :
         {&GrannyFileResource::staticClassInfo(), &SkeletonResource::staticClassInfo(),
          &MeshResource::staticClassInfo()}) {
        resources->addLoader("gr2", *type, loader, kPriority);
        resources->addLoader("gr2c", *type, loader, kPriority);
    }
}

// Subscribes during static initialization, so nothing has to call this file by name; the loader
// itself is first created when the handler runs.
const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installLoaders);

bool nukesOpenGLContext() {
    return iPhoneDeviceInfo::instance().is("platform.suspend.nukes_opengl_context");
}

// The file resource of the URI through the manager, loaded by this loader when it is not held yet.
std::shared_ptr<GrannyFileResource> fileResource(Resources& resources, const URI& uri,
                                                 ResourceLoader* loader) {
    // Asking the manager rather than reading the file directly is what lets a skeleton and a mesh
    // request for the same URI meet in one file resource. Callers must allow for a null result.
    return casting::fast_cast<GrannyFileResource>(
        resources.get(uri, nullptr, loader, LoadFlags::kBoth, GrannyFileResource::staticClassInfo()));
}

// The first model of a file, which skeleton and mesh requests stand for.
const GrannyFileResource::ModelWithMetadata* firstModel(const GrannyFileResource& file, const char* what) {
    // The emptiness test has to come first, since front() on an empty vector is undefined. The
    // pointer returned belongs to the file resource, so callers hold that resource while they use
    // it.
    if (file.getModels().empty()) {
        dbg::print("GrannyResourceLoader::load - WARNING - %s holds no model, so it has no %s",
                   file.getURI().getURI().c_str(), what);
        return nullptr;
    }
    return file.getModels().front().get();
}

}  // namespace

GrannyResourceLoader& GrannyResourceLoader::instance() {
    static GrannyResourceLoader loader;
    return loader;
}

LoadResult GrannyResourceLoader::load(Resources& resources, const ResourceFetchFunction& fetch,
                                      const URI& requested, const URI& file, const LoadOptions& /*options*/,
                                      const casting::class_info& wanted) {
    // A resource the fetch function already has is returned before anything is read. Its result
    // carries no URI and has the last flag true, where the freshly loaded results below give the
    // requested URI and false.
    if (fetch) {
        if (std::shared_ptr<Resource> found = fetch(requested, wanted)) {
            return {std::move(found), std::nullopt, nullptr, false, true};
        }
    }
    if (wanted.isA(GrannyFileResource::staticClassInfo())) {
        std::unique_ptr<os::model::File> kitFile = GrannyFileResource::readFile(file);
        if (!kitFile) {
            return {};
        }
        auto resource = std::make_shared<GrannyFileResource>(std::move(kitFile), this);
        // Both URIs are set before the metadata is built. The source URI is where the bytes came
        // from and is what a later read uses again; the resource URI is the name that was
        // requested. If buildMetadata fails, the local shared pointer drops the resource together
        // with its kit file.
        resource->setSourceUri(file);
        resource->setResourceUri(requested);
        if (!resource->buildMetadata()) {
            return {};
        }
        return {resource, requested, nullptr, false, false};
    }
    if (wanted.isA(SkeletonResource::staticClassInfo())) {
        // The file is looked up by the resolved file URI, while the skeleton is returned under the
        // requested one, so two requested names that resolve to the same file share its data.
        const std::shared_ptr<GrannyFileResource> granny = fileResource(resources, file, this);
        const GrannyFileResource::ModelWithMetadata* model =
            granny ? firstModel(*granny, "skeleton") : nullptr;
        if (model == nullptr) {
            return {};
        }
        std::shared_ptr<SkeletonResource> skeleton = granny->getSkeletonResource(*model);
        if (!skeleton) {
            return {};
        }
        return {std::move(skeleton), requested, nullptr, false, false};
    }
    if (wanted.isA(MeshResource::staticClassInfo())) {
        const std::shared_ptr<GrannyFileResource> granny = fileResource(resources, file, this);
        const GrannyFileResource::ModelWithMetadata* model = granny ? firstModel(*granny, "mesh") : nullptr;
        if (model == nullptr) {
            return {};
        }
        std::shared_ptr<MeshResource> mesh = granny->getStaticMeshResource(*model);
        // Called before the null check, so the file resource is told that this model's meshes are
        // done with whether or not a mesh came out.
        granny->modelMeshesBuilt(*model);
        if (!mesh) {
            return {};
        }
        return {std::move(mesh), requested, nullptr, false, false};
    }
    return {};
}

void GrannyResourceLoader::suspend(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                   const std::shared_ptr<Resource>& resource) {
    // Resources that match none of the types below are left alone without a message.
    if (!resource || !nukesOpenGLContext()) {
        return;
    }
    Resource* const r = resource.get();
    if (auto* file = GrannyFileResource::fast_cast(r)) {
        file->onSuspend();
    } else if (auto* skeleton = SkeletonResource::fast_cast(r)) {
        skeleton->onSuspend();
    } else if (auto* mesh = GrannyStaticMeshResource::fast_cast(r)) {
        mesh->onSuspend();
    } else if (auto* batch = GrannyStaticBatchMeshResource::fast_cast(r)) {
        batch->onSuspend();
    } else if (auto* source = SkeletonMeshSource::fast_cast(r)) {
        source->onSuspend();
    }
}

void GrannyResourceLoader::resume(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                  const std::shared_ptr<Resource>& resource) {
    // The same test as in suspend, so that resources which were never suspended are not rebuilt.
    // The chain below lists the same five types in the same order; a type added to one should be
    // added to the other.
    if (!resource || !nukesOpenGLContext()) {
        return;
    }
    Resource* const r = resource.get();
    if (auto* file = GrannyFileResource::fast_cast(r)) {
        file->onResume();
    } else if (auto* skeleton = SkeletonResource::fast_cast(r)) {
        skeleton->onResume();
    } else if (auto* mesh = GrannyStaticMeshResource::fast_cast(r)) {
        mesh->onResume();
    } else if (auto* batch = GrannyStaticBatchMeshResource::fast_cast(r)) {
        batch->onResume();
    } else if (auto* source = SkeletonMeshSource::fast_cast(r)) {
        source->onResume();
    }
}

}  // namespace engine
