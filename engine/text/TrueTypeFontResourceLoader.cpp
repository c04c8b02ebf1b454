#include "engine/text/TrueTypeFontResourceLoader.h"

#include <memory>
#include <string>

#include "engine/core/dbg/Print.h"
#include "engine/files/File.h"
#include "engine/files/FileSystem.h"
#include "engine/resources/Resources.h"
#include "engine/text/TextTextureResource.h"
#include "engine/text/TextTextureResourceLoader.h"
#include "engine/text/TrueTypeFontResource.h"

KR_CLASS_IMPL(engine::TrueTypeFontResourceLoader, engine::BasicResourceLoader,
              "engine::TrueTypeFontResourceLoader")

namespace engine {
namespace {

constexpr std::int32_t kPriority = 50;

void installLoaders(void* /*userData*/, Resources* resources) {
    resources->addLoader("ttf", TrueTypeFontResource::staticClassInfo(),
                         &TrueTypeFontResourceLoader::instance(), kPriority);
    resources->addBuiltinLoader(TextTextureResource::emptyURI().path(),
                                TextTextureResource::staticClassInfo(),
                                &TextTextureResourceLoader::instance(), kPriority);
}

const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installLoaders);

}  // namespace

TrueTypeFontResourceLoader& TrueTypeFontResourceLoader::instance() {
    static TrueTypeFontResourceLoader loader;
    return loader;
}

LoadResult TrueTypeFontResourceLoader::load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                            const URI& requested, const URI& /*file*/,
                                            const LoadOptions& /*options*/,
                                            const casting::class_info& /*wanted*/) {
    auto font = std::make_shared<TrueTypeFontResource>(this, URI(requested.scheme(), requested.path()));
    const std::shared_ptr<File> file = FileSystem::instance().open(requested);
    if (!file) {
        dbg::print("TrueTypeFontResourceLoader::load - Unable to load TTF '%s'.", requested.getURI().c_str());
        return {};
    }
    std::string bytes;
    file->readAll(bytes);
    font->setBytes(std::move(bytes));
    return {font, requested, nullptr, false, false};
}

}  // namespace engine
