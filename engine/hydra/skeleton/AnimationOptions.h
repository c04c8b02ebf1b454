#pragma once
// How an animation is played (SkeletonComponent::play and crossfade); scripts give it as a table of
// the same keys, each optional.

#include <cstdint>

namespace engine::hydra {

struct AnimationOptions {
    // 0 loops for ever; a negative count leaves the kit's own (one pass).
    std::int32_t loop_count = 1;
    // Seconds into the animation at which its local clock starts; the completion comes earlier by as
    // much.
    float start_offset = 0.0F;
    // The playback speed, held to [0, 100].
    float dt_factor = 1.0F;
    // Added to the animation's natural end to give its completion; the largest float (or more) means
    // it never completes by itself.
    float extra_end_time = 0.0F;
    bool reversed = false;
    // The end of every pass holds the last keys instead of moving on to the first ones.
    bool loop_clamped = false;
    // Stopping, fading and name queries select animations by these bits.
    std::int32_t channel_mask = 1;
    // The kinds of tracks the animation drives: 1 bones, 2 texture coordinates, 4 events.
    std::int32_t track_mask = -1;
};

}  // namespace engine::hydra
