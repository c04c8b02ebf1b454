#include "engine/text/TextStyleSharedDataLoader.h"

#include <memory>

#include "engine/text/TextStyleSharedData.h"

KR_CLASS_IMPL(engine::TextStyleSharedDataLoader, engine::BasicResourceLoader,
              "engine::TextStyleSharedDataLoader")

namespace engine {

TextStyleSharedDataLoader& TextStyleSharedDataLoader::instance() {
    static TextStyleSharedDataLoader loader;
    return loader;
}

URI TextStyleSharedDataLoader::uriFor(const std::string& styleName) {
    return {"builtin", "text_style_sd/" + styleName};
}

LoadResult TextStyleSharedDataLoader::load(Resources& /*resources*/, const ResourceFetchFunction& fetch,
                                           const URI& requested, const URI& /*file*/,
                                           const LoadOptions& /*options*/,
                                           const casting::class_info& /*wanted*/) {
    if (fetch) {
        if (auto held = casting::fast_cast<TextStyleSharedData>(
                fetch(requested, TextStyleSharedData::staticClassInfo()))) {
            return {std::move(held), std::nullopt, nullptr, false, true};
        }
    }
    auto style = std::make_shared<TextStyleSharedData>(this, requested);
    if (!style->load(requested)) {
        return {};
    }
    return {style, requested, nullptr, false, false};
}

}  // namespace engine
