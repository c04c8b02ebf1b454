#include "tests/support/RecordingTextureLoader.h"

#include <algorithm>
#include <functional>
#include <variant>

#include "engine/resources/Image.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"

KR_CLASS_IMPL(kr::test::RecordingTextureLoader, engine::BasicResourceLoader,
              "kr::test::RecordingTextureLoader")

namespace kr::test {

RecordingTextureLoader& RecordingTextureLoader::instance() {
    static RecordingTextureLoader loader;
    return loader;
}

void RecordingTextureLoader::install(engine::Resources& resources) {
    resources.addLoader("image", engine::TextureResource::staticClassInfo(), &instance(), -1000);
    instance().m_installed = true;
}

void RecordingTextureLoader::uninstall() {
    instance().m_installed = false;
}

engine::LoadResult RecordingTextureLoader::load(engine::Resources& /*resources*/,
                                                const engine::ResourceFetchFunction& /*fetch*/,
                                                const engine::URI& /*requested*/, const engine::URI& /*file*/,
                                                const engine::LoadOptions& /*options*/,
                                                const engine::casting::class_info& /*wanted*/) {
    return {};
}

engine::LoadResult RecordingTextureLoader::create(engine::Resources& /*resources*/,
                                                  const engine::ResourceFetchFunction& /*fetch*/,
                                                  const std::string& /*type*/, void* data,
                                                  const engine::LoadOptions& options,
                                                  const engine::casting::class_info& /*wanted*/) {
    const auto* const generator = static_cast<const std::function<void(engine::class_base&)>*>(data);
    if (!m_installed || m_failing || generator == nullptr || !*generator) {
        return {};
    }
    engine::Image image;
    (*generator)(image);
    if (image.empty()) {
        return {};
    }
    Picture picture;
    picture.width = image.getSize().x;
    picture.height = image.getSize().y;
    picture.bits_per_pixel = image.getBitsPerPixel();
    picture.pixels.assign(image.getData(), image.getData() + image.getByteCount());
    for (const auto& [name, value] : options) {
        if (name.empty() && std::holds_alternative<engine::TextureOptions>(value)) {
            picture.options = std::get<engine::TextureOptions>(value);
        }
    }
    picture.generator = *generator;
    auto texture = std::make_shared<engine::TextureResource>(image.getSize());
    picture.texture = texture;
    m_pictures.push_back(std::move(picture));
    m_made.push_back(texture);
    return {texture, std::nullopt, nullptr, true, false};
}

int RecordingTextureLoader::liveTextures() const {
    return static_cast<int>(
        std::count_if(m_made.begin(), m_made.end(), [](const auto& made) { return !made.expired(); }));
}

void RecordingTextureLoader::clear() {
    m_pictures.clear();
    m_made.clear();
}

}  // namespace kr::test
