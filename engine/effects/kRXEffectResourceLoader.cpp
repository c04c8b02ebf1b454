/*
 * Parses effect documents and makes playable instances from the parse, in two steps. load() reads
 * the bytes of the file and passes them to read(), which checks them and builds the shared data; a
 * failure at either point comes back as an empty result. instantiate() later wraps that shared
 * data in a fresh effect without going back to the file. A static subscription registers the
 * single loader for "krx" when the resource manager installs its loaders.
 */
#include "engine/effects/kRXEffectResourceLoader.h"

#include <limits>
#include <utility>
#include <vector>

#include "engine/core/dbg/Print.h"
#include "engine/core/evt/Event.h"
#include "engine/effects/kRXEffectResource.h"
#include "engine/effects/kRXEffectSharedData.h"
#include "engine/files/File.h"
#include "engine/files/FileSystem.h"
#include "engine/resources/Resources.h"
#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/krx.pb.h"

KR_CLASS_IMPL(engine::kRXEffectResourceLoader, engine::BasicResourceLoader, "engine::kRXEffectResourceLoader")

namespace engine {

namespace {

void installLoaders(void* /*userData*/, Resources* resources) {
    resources->addLoader("krx", kRXEffectResource::staticClassInfo(), &kRXEffectResourceLoader::instance(),
                         kRXEffectResourceLoader::kPriority);
}

const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installLoaders);

}  // namespace

// The function-local static is built at the first call, so installLoaders can use the loader
// whatever the order in which static objects of other files are initialised.
kRXEffectResourceLoader& kRXEffectResourceLoader::instance() {
    static kRXEffectResourceLoader loader;
    return loader;
}

std::shared_ptr<kRXEffectSharedData> kRXEffectResourceLoader::read(std::span<const std::uint8_t> bytes,
                                                                   const URI& requested, const URI& file) {
    serialization::protobuf::krx::EffectDocument document;
    // The parser takes its length as an int, so the size is tested first: the || skips the parse
    // for a larger span, whose length the cast would turn into a wrong, possibly negative, number.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        !serialization::parseFromArray(document, bytes.data(), static_cast<int>(bytes.size()))) {
        dbg::print("kRXEffectResourceLoader::load - File '%s' is not a valid kRX document",
                   file.getURI().c_str());
        return nullptr;
    }
    // Keyframe times are frames times the length of a frame: without a positive rate they would be
    // infinite, undefined or running backwards.
    if (document.has_effect_model() && document.effect_model().frames_per_second() <= 0) {
        // A rate of 30 passes, while 0 and -30 end here. A document without a model skips this
        // test, since the rate read from an absent model would be a mere default.
        dbg::print(
            "kRXEffectResourceLoader::load - File '%s' has the frame rate %d: an effect needs a positive one",
            file.getURI().c_str(), static_cast<int>(document.effect_model().frames_per_second()));
        return nullptr;
    }
    auto data = std::make_shared<kRXEffectSharedData>(this, requested);
    data->setDocumentURI(file);
    data->build(document);
    return data;
}

LoadResult kRXEffectResourceLoader::load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                         const URI& requested, const URI& file,
                                         const LoadOptions& /*options*/,
                                         const casting::class_info& /*wanted*/) {
    const std::shared_ptr<File> opened = FileSystem::instance().open(file);
    if (!opened) {
        dbg::print("kRXEffectResourceLoader::load - File '%s' does not exist", file.getURI().c_str());
        return {};
    }
    std::vector<std::uint8_t> bytes;
    opened->readAll(bytes);
    std::shared_ptr<kRXEffectSharedData> data = read(bytes, requested, file);
    if (!data) {
        // read() has already printed the reason, so the failure is passed on without a second
        // message.
        return {};
    }
    dbg::print("kRXEffectResourceLoader::load - Loaded kRX document '%s'", file.getURI().c_str());
    // Filed as an effect, so that every later request for one at this URI finds the parse and is
    // handed a new instance of it.
    return {std::move(data), requested, &kRXEffectResource::staticClassInfo(), true, false};
}

InstanceResult kRXEffectResourceLoader::instantiate(Resources& /*resources*/,
                                                    const ResourceFetchFunction& /*fetch*/,
                                                    const std::shared_ptr<Resource>& resource) {
    std::shared_ptr<kRXEffectSharedData> data = casting::fast_cast<kRXEffectSharedData>(resource);
    if (!data) {
        return {};
    }
    auto effect = std::make_shared<kRXEffectResource>(this, data.get());
    // The effect stores a raw pointer to the data; this dependency is what keeps the data alive
    // for as long as the effect may sample it.
    effect->addDependency(data);
    return {std::move(effect), true, false, nullptr};
}

}  // namespace engine
