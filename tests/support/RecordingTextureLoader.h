#pragma once
// A texture loader for pictures made in memory, for tests of the resource layer without a renderer:
// it takes what the renderer's texture loader takes from Resources::create (a generator that fills an
// engine::Image), keeps a copy of each picture with the options it came with, and hands out a plain
// TextureResource of the picture's size. install registers it for "image" textures.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/resources/BasicResourceLoader.h"
#include "engine/resources/TextureOptions.h"

namespace engine {
class TextureResource;
}

namespace kr::test {

class RecordingTextureLoader final : public engine::BasicResourceLoader {
    KR_CLASS(RecordingTextureLoader, engine::BasicResourceLoader)

    struct Picture {
        int width = 0;
        int height = 0;
        std::uint32_t bits_per_pixel = 0;
        std::vector<std::uint8_t> pixels;
        engine::TextureOptions options;
        // The pixel source, as the renderer keeps it to draw the picture again after a context loss.
        std::function<void(engine::class_base&)> generator;
        // The texture made of it.
        std::weak_ptr<engine::TextureResource> texture;
    };

    [[nodiscard]] static RecordingTextureLoader& instance();
    // Registers the loader with the manager ahead of any other for "image".
    static void install(engine::Resources& resources);
    // Lets the loaders behind it answer again (the manager has no way to drop a loader): for a suite
    // whose later neighbours in the process draw through the renderer's textures. install takes over
    // again.
    static void uninstall();

    [[nodiscard]] engine::LoadResult load(engine::Resources& resources,
                                          const engine::ResourceFetchFunction& fetch,
                                          const engine::URI& requested, const engine::URI& file,
                                          const engine::LoadOptions& options,
                                          const engine::casting::class_info& wanted) override;
    [[nodiscard]] engine::LoadResult create(engine::Resources& resources,
                                            const engine::ResourceFetchFunction& fetch,
                                            const std::string& type, void* data,
                                            const engine::LoadOptions& options,
                                            const engine::casting::class_info& wanted) override;

    [[nodiscard]] const std::vector<Picture>& pictures() const { return m_pictures; }
    // Textures it made that are still alive.
    [[nodiscard]] int liveTextures() const;
    void clear();
    // Makes nothing from then on.
    void setFailing(bool failing) { m_failing = failing; }

private:
    RecordingTextureLoader() = default;

    bool m_installed = false;

    std::vector<Picture> m_pictures;
    std::vector<std::weak_ptr<engine::TextureResource>> m_made;
    bool m_failing = false;
};

}  // namespace kr::test
