#include "engine/text/TextStyles.h"

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/resources/Resources.h"
#include "engine/text/TextTextureResource.h"
#include "engine/text/TextTextureResourceLoader.h"

namespace engine {

TextStyles& TextStyles::get() {
    static TextStyles styles;
    return styles;
}

URI TextStyles::uriFor(const std::string& name) {
    return {"builtin", "text_styles/" + name};
}

std::shared_ptr<TextTextureResource> TextStyles::load(const std::string& name) {
    if (const auto found = m_styles.find(name); found != m_styles.end()) {
        if (std::shared_ptr<TextTextureResource> live = found->second.lock()) {
            return live;
        }
    }
    auto texture = casting::fast_cast<TextTextureResource>(
        Resources::instance().get(uriFor(name), nullptr, &TextTextureResourceLoader::instance(),
                                  LoadFlags::kBoth, TextTextureResource::staticClassInfo()));
    if (texture) {
        m_styles[name] = texture;
    }
    return texture;
}

void TextStyles::unload(const std::string& name) {
    const URI uri = uriFor(name);
    Resources::instance().unload(uri);
    m_styles.erase(name);
    dbg::print("TextStyles::unload - Unloading '%s'", uri.getURI().c_str());
}

}  // namespace engine
