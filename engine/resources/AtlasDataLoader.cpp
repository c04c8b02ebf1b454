/*
 * Turns the text of an atlas file into a map from sub-texture URI to texture matrix. load reads
 * the opened file whole, then parse checks the JSON and fills the map of a new TextureAtlasData;
 * if either step fails, the caller gets an empty result and the unfinished atlas is dropped. The
 * install subscription hands this loader and the animation loader to the Resources object that the
 * event passes.
 */
#include "engine/resources/AtlasDataLoader.h"

#include <json/value.h>

#include "engine/core/dbg/Print.h"
#include "engine/files/File.h"
#include "engine/files/FileSystem.h"
#include "engine/resources/AnimatedTextureDataLoader.h"
#include "engine/resources/JSONDataPacker.h"
#include "engine/resources/ResourceJson.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureAnimation.h"

KR_CLASS_IMPL(engine::AtlasDataLoader, engine::BasicResourceLoader, "engine::AtlasDataLoader")

namespace engine {

namespace {

constexpr std::int32_t kFilePriority = 50;

void installLoaders(void* /*userData*/, Resources* resources) {
    resources->addLoader("animation", TextureAnimation::staticClassInfo(),
                         &AnimatedTextureDataLoader::instance(), kFilePriority);
    resources->addLoader("atlas", TextureAtlasData::staticClassInfo(), &AtlasDataLoader::instance(),
                         kFilePriority);
}

const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installLoaders);

// The member `key` of an object, or null when absent; false when `parent` holds it with a type
// other than `type` (or null).
bool member(const Json::Value& parent, const char* key, Json::ValueType type, const Json::Value*& out) {
    // Static because `out` may still point at it after the return.
    static const Json::Value null;
    // The range form of find accepts just objects and null, hence the isObject test; any other
    // parent reads as having no members.
    const Json::Value* found =
        parent.isObject() ? parent.find(key, key + std::char_traits<char>::length(key)) : nullptr;
    out = found != nullptr ? found : &null;
    return out->isNull() || out->type() == type;
}

std::string textOr(const Json::Value& parent, const char* key, std::string fallback) {
    const Json::Value* value = nullptr;
    // member also returns true for an absent member, with a null value whose asString would be an
    // empty text; the isString test sends that case to the fallback.
    if (member(parent, key, Json::stringValue, value) && value->isString()) {
        return value->asString();
    }
    return fallback;
}

}  // namespace

AtlasDataLoader& AtlasDataLoader::instance() {
    static AtlasDataLoader loader;
    return loader;
}

// Entries go into `out` one by one, so a refusal inside the loop leaves the earlier ones there.
// Callers must discard `out` on false, as load does by dropping its atlas.
bool AtlasDataLoader::parse(const std::string& bytes, const URI& requested,
                            TextureAtlasData::SubTextures& out) {
    Json::Value root;
    if (!detail::parseResourceJson(bytes, root)) {
        return false;
    }
    const Json::Value* metadata = nullptr;
    const Json::Value* textures = nullptr;
    if (!(root.isObject() || root.isNull()) || !member(root, "metadata", Json::objectValue, metadata) ||
        !member(root, "textures", Json::objectValue, textures)) {
        return false;
    }

    Vector2<int> size;
    const Json::Value* sizeValue = nullptr;
    if (member(*metadata, "size", Json::objectValue, sizeValue) && sizeValue->isObject()) {
        (void)detail::jsonInt((*sizeValue)["x"], size.x);
        (void)detail::jsonInt((*sizeValue)["y"], size.y);
    }
    // A missing scheme takes the requested one, so it passes the comparison below.
    const std::string scheme = textOr(*metadata, "scheme", requested.scheme());
    std::string basePath = textOr(*metadata, "base_path", std::string());
    // "sprites" becomes "sprites/", so the name "hero" is filed under the path "sprites/hero". An
    // empty base stays empty, which keeps a leading slash out of the path.
    if (!basePath.empty() && basePath.back() != '/') {
        basePath += '/';
    }
    const bool topLeft = textOr(*metadata, "coordinate_system", std::string()) == "top_left";

    if (!scheme.empty() && scheme != requested.scheme()) {
        dbg::print("AtlasDataLoader::load - WARNING - '%s' names sub-textures of another database ('%s')",
                   requested.getURI().c_str(), scheme.c_str());
        return false;
    }
    // An atlas without entries passes with no size, since there is no geometry to relate to it.
    if (!textures->empty() && (size.x <= 0 || size.y <= 0)) {
        dbg::print("AtlasDataLoader::load - WARNING - '%s' has entries but no atlas size",
                   requested.getURI().c_str());
        return false;
    }

    JSONDataPacker packer(std::string(), *textures, topLeft);
    packer.setAtlasSize(size);
    const std::string& ownScheme = requested.scheme();
    for (const Json::Value& entry : *textures) {
        if (!(entry.isObject() || entry.isNull())) {
            return false;
        }
        // The name comes from the entry's "name" member, not from its key in "textures"; a null
        // entry serves as its own null name.
        const Json::Value& nameValue = entry.isObject() ? entry["name"] : entry;
        if (!(nameValue.isString() || nameValue.isBool() || nameValue.isNull())) {
            return false;
        }
        // A boolean turns into "true" or "false" and null into an empty text.
        const std::string name = nameValue.asString();
        // The lookup uses the bare name and the base path is added just for filing. A name without
        // a frame is skipped, and a repeated name overwrites its earlier entry.
        if (const auto frame = packer.getFrame(URI(ownScheme, name))) {
            out.insert_or_assign(URI(ownScheme, basePath + name), frame->textureMatrix);
        }
    }
    return true;
}

LoadResult AtlasDataLoader::load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                 const URI& requested, const URI& file, const LoadOptions& /*options*/,
                                 const casting::class_info& /*wanted*/) {
    const std::shared_ptr<File> opened = FileSystem::instance().open(file);
    if (!opened) {
        return {};
    }
    std::string bytes;
    opened->readAll(bytes);
    if (bytes.empty()) {
        return {};
    }
    auto atlas = std::make_shared<TextureAtlasData>(this, requested);
    if (!parse(bytes, requested, atlas->getSubTextures())) {
        return {};
    }
    return {atlas, requested, nullptr, false, false};
}

}  // namespace engine
