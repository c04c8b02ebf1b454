#include "engine/resources/TextureAnimation.h"

#include <algorithm>
#include <cmath>

KR_CLASS_IMPL(engine::TextureAnimation, engine::Resource, "engine::TextureAnimation")

namespace engine {

namespace {

float durationOf(const AnimatedTextureData::Animation& animation, std::int32_t keyFrame) {
    return animation.key_frames[static_cast<std::size_t>(keyFrame)].duration;
}

}  // namespace

TextureAnimation::TextureAnimation(ResourceLoader* loader, const std::shared_ptr<AnimatedTextureData>& data)
    : Resource(loader), m_data(data.get()) {
    addDependency(data);
    reset();
}

TextureAnimation::~TextureAnimation() = default;

std::unique_ptr<TextureAnimation> TextureAnimation::copy() const {
    auto player = std::make_unique<TextureAnimation>(
        getLoader(), casting::fast_cast<AnimatedTextureData>(getDependency(0)));
    player->m_animation = m_animation;
    player->m_key_frame = m_key_frame;
    player->m_frame = m_frame;
    player->m_timer = m_timer;
    player->m_speed = m_speed;
    player->m_paused = m_paused;
    return player;
}

const AnimatedTextureData::Animation* TextureAnimation::currentAnimation() const {
    if (m_data == nullptr || m_animation < 0 ||
        static_cast<std::size_t>(m_animation) >= m_data->animations.size()) {
        return nullptr;
    }
    const AnimatedTextureData::Animation& animation =
        m_data->animations[static_cast<std::size_t>(m_animation)];
    return animation.key_frames.empty() ? nullptr : &animation;
}

void TextureAnimation::reset() {
    reset(State{});
}

void TextureAnimation::reset(const State& state) {
    m_animation = 0;
    m_key_frame = 0;
    m_frame = 0;
    m_timer = 0.0F;
    m_speed = 1.0F;
    m_paused = false;
    float timer = 0.0F;
    if (m_data != nullptr) {
        const std::int32_t found = m_data->findAnimation(state.animation);
        if (found >= 0) {
            m_animation = found;
            const auto& keyFrames = m_data->animations[static_cast<std::size_t>(found)].key_frames;
            const auto last = static_cast<std::uint32_t>(keyFrames.empty() ? 0 : keyFrames.size() - 1);
            // Compared without sign: a negative key frame also gives the last.
            m_key_frame =
                static_cast<std::int32_t>(std::min(static_cast<std::uint32_t>(state.key_frame), last));
            m_paused = state.paused;
            timer = state.timer;
        }
    }
    if (const AnimatedTextureData::Animation* animation = currentAnimation()) {
        // A copied player goes on where its source was; a state without time starts the key frame
        // afresh.
        const float duration = durationOf(*animation, m_key_frame);
        m_timer = timer > 0.0F ? std::min(timer, duration) : duration;
    }
    update(0.0F);
}

TextureAnimation::State TextureAnimation::getState() const {
    const AnimatedTextureData::Animation* animation = currentAnimation();
    return State{animation != nullptr ? animation->name : std::string(), m_key_frame, m_timer, m_paused};
}

void TextureAnimation::update(float dt) {
    if (m_paused) {
        return;
    }
    const AnimatedTextureData::Animation* animation = currentAnimation();
    if (animation == nullptr) {
        return;
    }
    const auto last = static_cast<std::int32_t>(animation->key_frames.size() - 1);
    float a = dt * m_speed;
    // A step without end (an infinite time or speed) only refreshes the frame, like one of none.
    if (a > 0.0F && std::isfinite(a)) {
        // After the skip of whole rounds below, two rounds are more than a step can take; the bound
        // only matters where rounding lets a key frame's time vanish against a much longer step.
        const std::size_t bound = 2 * animation->key_frames.size() + 2;
        for (std::size_t walked = 0; walked <= bound; ++walked) {
            a -= m_timer;
            if (a <= 0.0F) {
                m_timer = -a;
                break;
            }
            if (m_key_frame < last) {
                ++m_key_frame;
            } else if (animation->loops) {
                m_key_frame = 0;
                // Whole rounds of the animation change nothing; skipping them keeps a long stall
                // from walking every key frame of every round.
                float round = 0.0F;
                for (const AnimatedTextureData::KeyFrame& keyFrame : animation->key_frames) {
                    round += keyFrame.duration;
                }
                if (a >= round && round > 0.0F) {
                    a = std::fmod(a, round);
                }
            } else {
                // Stays on its last key frame, using up the rest against its duration.
                const float duration = durationOf(*animation, m_key_frame);
                if (!(duration > 0.0F)) {
                    m_timer = 0.0F;
                    break;
                }
                const float rest = std::fmod(a, duration);
                m_timer = rest > 0.0F ? duration - rest : 0.0F;
                break;
            }
            m_timer = durationOf(*animation, m_key_frame);
            if (!(m_timer > 0.0F)) {
                // Data made without the loader's checks: a key frame that takes no time ends the step.
                m_timer = 0.0F;
                break;
            }
        }
    }
    m_frame = animation->key_frames[static_cast<std::size_t>(m_key_frame)].frame_index;
}

const AnimatedTextureData::Frame* TextureAnimation::getFrame() const {
    if (m_data == nullptr || m_frame < 0 || static_cast<std::size_t>(m_frame) >= m_data->frames.size()) {
        return nullptr;
    }
    return &m_data->frames[static_cast<std::size_t>(m_frame)];
}

const Matrix4& TextureAnimation::getTransform() const {
    static const Matrix4 identity;
    const AnimatedTextureData::Frame* frame = getFrame();
    return frame != nullptr ? frame->transform : identity;
}

}  // namespace engine
