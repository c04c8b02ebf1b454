/*
 * Turns a URI into the disk path that the audio system will stream from. A static subscription
 * registers the shared loader for its extensions when loaders are installed; load then opens the
 * file just to learn its path.
 */
#include "engine/audio/FmodResourceLoader.h"

#include "engine/audio/FmodResource.h"
#include "engine/files/FileSystem.h"
#include "engine/files/LocalFile.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::FmodResourceLoader, engine::BasicResourceLoader, "engine::FmodResourceLoader")

namespace engine {

namespace {

constexpr std::int32_t kPriority = 50;

const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installAudioLoaders);

}  // namespace

FmodResourceLoader& FmodResourceLoader::instance() {
    static FmodResourceLoader loader;
    return loader;
}

FmodResourceLoader::~FmodResourceLoader() = default;

LoadResult FmodResourceLoader::load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                    const URI& requested, const URI& file, const LoadOptions& /*options*/,
                                    const casting::class_info& /*wanted*/) {
    std::shared_ptr<File> opened = FileSystem::instance().open(requested);
    // The derived URI is tried only when it differs, as a second attempt at the same one would
    // gain nothing.
    if (!opened && file != requested) {
        opened = FileSystem::instance().open(file);
    }
    // This pointer borrows from opened, which must stay alive until the path has been copied into
    // the resource.
    const auto* local = casting::fast_cast<LocalFileImpl>(opened.get());
    if (local == nullptr) {
        return {};
    }
    // The resource carries the requested URI even when the derived one was opened.
    return {std::make_shared<FmodResource>(requested, local->getLocalPath()), std::nullopt, nullptr, false,
            false};
}

void installAudioLoaders(void* /*userData*/, Resources* resources) {
    for (const char* extension : {"wav", "m4a", "mp3", "mp2", "ogg"}) {
        resources->addLoader(extension, FmodResource::staticClassInfo(), &FmodResourceLoader::instance(),
                             kPriority);
    }
}

}  // namespace engine
