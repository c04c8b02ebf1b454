// Animation descriptions: whatever the bytes, the reader either refuses them or gives data whose
// key frames name existing frames and take time, and a player over it that steps through any
// number of updates in bounded time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/resources/AnimatedTextureData.h"
#include "engine/resources/AnimatedTextureDataLoader.h"
#include "engine/resources/TextureAnimation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto animated = std::make_shared<engine::AnimatedTextureData>(nullptr);
    if (!engine::AnimatedTextureDataLoader::parse(bytes, *animated)) {
        return 0;
    }
    for (const auto& animation : animated->animations) {
        for (const auto& keyFrame : animation.key_frames) {
            if (keyFrame.frame_index < 0 ||
                static_cast<std::size_t>(keyFrame.frame_index) >= animated->frames.size() ||
                !(keyFrame.duration > 0.0F)) {
                __builtin_trap();
            }
        }
    }
    engine::TextureAnimation player(nullptr, animated);
    for (const auto& animation : animated->animations) {
        player.play(animation.name);
        for (const float dt : {0.016F, 1.0F, 1e9F, 0.0F, -1.0F}) {
            player.update(dt);
            if (player.getFrame() == nullptr) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
