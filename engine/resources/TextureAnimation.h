#pragma once
// The per-use player of a flip-book texture animation: which animation of its AnimatedTextureData
// plays, which key frame of it shows now and for how much longer. Each request for an ".animation"
// URI gives a player of its own; actors and the entity behaviours advance theirs by each frame's
// time, and the texture multiplies its UV transform by the current frame's transform.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Matrix4.h"
#include "engine/resources/AnimatedTextureData.h"
#include "engine/resources/Resource.h"

namespace engine {

class TextureAnimation : public Resource {
    KR_CLASS(TextureAnimation, Resource)

    // Where a player is: what getState reports and reset takes.
    struct State {
        std::string animation;       // the animation's name
        std::int32_t key_frame = 0;  // index of the current key frame
        float timer = 0.0F;          // seconds left in the current key frame
        bool paused = false;
    };

    // Plays the first animation from its first key frame. The data is a dependency: it lives as
    // long as the player.
    TextureAnimation(ResourceLoader* loader, const std::shared_ptr<AnimatedTextureData>& data);
    ~TextureAnimation() override;

    // Speed 1, not paused, at the first key frame of the animation the state names, or of the first
    // animation when none has that name; a named animation takes the state's key frame (at most its
    // last), paused flag and timer (at most the key frame's duration; 0 or less: all of it).
    void reset(const State& state);
    // The default state: the first animation from its first key frame.
    void reset();
    // The named animation from its first key frame.
    void play(const std::string& animation) { reset(State{animation, 0, 0.0F, false}); }
    [[nodiscard]] State getState() const;
    // The current animation from its first key frame, at speed 1.
    void restart() { play(getState().animation); }
    // A new player over the same data, where this one is: for a texture instance that copies another.
    [[nodiscard]] std::unique_ptr<TextureAnimation> copy() const;

    // Advances by dt times the speed. Past its last key frame a looping animation starts again at
    // the first; any other stays on its last, using up time against that key frame's duration.
    // Nothing happens while paused; a time or speed of 0 or less only refreshes the frame shown.
    void update(float dt);

    void pause() { m_paused = true; }
    void resume() { m_paused = false; }
    void setSpeed(float speed) { m_speed = speed; }
    [[nodiscard]] float getSpeed() const { return m_speed; }
    [[nodiscard]] bool isPaused() const { return m_paused; }

    [[nodiscard]] std::int32_t getAnimationIndex() const { return m_animation; }
    [[nodiscard]] std::int32_t getKeyFrameIndex() const { return m_key_frame; }
    [[nodiscard]] std::int32_t getFrameIndex() const { return m_frame; }
    [[nodiscard]] float getTimer() const { return m_timer; }
    // The frame shown, and its texture-coordinate transform (the identity without frames).
    [[nodiscard]] const AnimatedTextureData::Frame* getFrame() const;
    [[nodiscard]] const Matrix4& getTransform() const;
    [[nodiscard]] const AnimatedTextureData& getData() const { return *m_data; }

private:
    [[nodiscard]] const AnimatedTextureData::Animation* currentAnimation() const;

    std::int32_t m_animation = 0;
    std::int32_t m_key_frame = 0;
    std::int32_t m_frame = 0;
    float m_timer = 0.0F;
    float m_speed = 1.0F;
    bool m_paused = false;
    AnimatedTextureData* m_data;
};

}  // namespace engine
