#pragma once
// Makes an FmodResource for the audio files the engine plays ("wav", "m4a", "mp3", "mp2", "ogg"): the
// file must be a file of its own on disk, since the audio system opens it by path; audio packed into a
// blob of an asset database cannot be played. The file's bytes are not read here.
//
// Nothing is filed: every request makes a new FmodResource, so a file changed on disk is seen by the
// next sound made of it.

#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class FmodResourceLoader final : public BasicResourceLoader {
    KR_CLASS(FmodResourceLoader, BasicResourceLoader)

    [[nodiscard]] static FmodResourceLoader& instance();

    ~FmodResourceLoader() override;

    // Opens the requested URI (a symbolic name may lack the extension), else the file URI the manager
    // derived from it; empty when neither is a file on disk.
    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;

private:
    FmodResourceLoader() = default;
};

// Registers FmodResourceLoader for the audio extensions; subscribed to "Resources_onInstallLoaders".
void installAudioLoaders(void* userData, Resources* resources);

}  // namespace engine
