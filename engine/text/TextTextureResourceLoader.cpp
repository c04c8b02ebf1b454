#include "engine/text/TextTextureResourceLoader.h"

#include <memory>
#include <string>

#include "engine/core/dbg/Print.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "engine/text/TextStyleSharedData.h"
#include "engine/text/TextStyleSharedDataLoader.h"
#include "engine/text/TextTextureResourceInstance.h"

KR_CLASS_IMPL(engine::TextTextureResourceLoader, engine::BasicResourceLoader,
              "engine::TextTextureResourceLoader")

namespace engine {

TextTextureResourceLoader& TextTextureResourceLoader::instance() {
    static TextTextureResourceLoader loader;
    return loader;
}

LoadResult TextTextureResourceLoader::load(Resources& resources, const ResourceFetchFunction& fetch,
                                           const URI& requested, const URI& /*file*/,
                                           const LoadOptions& /*options*/,
                                           const casting::class_info& /*wanted*/) {
    if (requested == TextTextureResource::emptyURI()) {
        return {std::make_shared<TextTextureResourceInstance>(this), std::nullopt, nullptr, true, true};
    }
    if (fetch) {
        if (auto held = casting::fast_cast<TextTextureResource>(
                fetch(requested, TextTextureResource::staticClassInfo()))) {
            return {std::move(held), std::nullopt, nullptr, false, true};
        }
    }
    auto instance = std::make_shared<TextTextureResourceInstance>(this, requested);
    const std::string& path = requested.path();
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos || slash + 1 >= path.size()) {
        dbg::print("TextTextureResourceLoader::load - Could not parse style name from URI '%s'",
                   requested.getURI().c_str());
        return {};
    }
    const std::string name = path.substr(slash + 1);
    auto shared = casting::fast_cast<TextStyleSharedData>(resources.get(
        TextStyleSharedDataLoader::uriFor(name), nullptr, &TextStyleSharedDataLoader::instance(),
        LoadFlags::kBoth, TextStyleSharedData::staticClassInfo()));
    if (!shared) {
        dbg::print("TextTextureResourceLoader::load - Could not initialize shared data for '%s'",
                   requested.getURI().c_str());
        return {};
    }
    instance->setSharedData(shared);
    if (shared->getStyleInfo().prepacked) {
        // The pixel sources live in the shared data, which each texture keeps alive.
        const std::weak_ptr<TextStyleSharedData> style = shared;
        if (auto fill =
                TextTextureResourceInstance::createAlphaTexture(resources, [style](class_base& image) {
                    if (const auto live = style.lock()) {
                        live->renderGlyphImage(image);
                    }
                })) {
            instance->setTexture(TextTextureResource::RenderTypeGlyph, fill);
            fill->addDependency(shared);
        }
        if (shared->getOutlinePixelWidth() * 2.0F != 0.0F) {
            if (auto outline =
                    TextTextureResourceInstance::createAlphaTexture(resources, [style](class_base& image) {
                        if (const auto live = style.lock()) {
                            live->renderOutlineImage(image);
                        }
                    })) {
                instance->setTexture(TextTextureResource::RenderTypeOutline, outline);
                outline->addDependency(shared);
            }
        }
    }
    return {instance, requested, nullptr, true, false};
}

}  // namespace engine
