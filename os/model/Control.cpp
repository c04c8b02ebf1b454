#include "os/model/Control.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "os/model/Animation.h"
#include "os/model/ModelInstance.h"
#include "os/model/Skeleton.h"
#include "os/model/TrackGroup.h"

namespace os::model {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

float smooth(float u) {
    return u * u * (3 - 2 * u);
}

}  // namespace

Control::Control(Key /*key*/, ModelInstance& instance, float startTime, float localDuration)
    : m_instance(&instance),
      m_clock(startTime),
      m_reference_clock(startTime),
      m_local_duration(std::isfinite(localDuration) ? std::max(0.0f, localDuration) : 0.0f),
      m_completion_clock(kInfinity) {}

void* Control::userData(int slot) const {
    return slot >= 0 && slot < kUserDataSlots ? m_user_data[static_cast<std::size_t>(slot)] : nullptr;
}

void Control::setUserData(int slot, void* value) {
    if (slot >= 0 && slot < kUserDataSlots) {
        m_user_data[static_cast<std::size_t>(slot)] = value;
    }
}

void Control::setLoopCount(int count) {
    if (count >= 0) {
        m_loop_count = count;
    }
}

void Control::setSpeed(float speed) {
    m_local_at_reference = rawLocalClock();
    m_reference_clock = m_clock;
    m_speed = speed;
    if (m_completion_pending && speed != 0) {
        m_completion_pending = false;
        m_completion_local = m_local_at_reference + m_pending_remaining * speed;
        m_completion_local_valid = true;
    }
}

float Control::duration() const {
    if (m_loop_count == 0 || m_speed == 0) {
        return kInfinity;
    }
    return static_cast<float>(m_loop_count) * m_local_duration / std::fabs(m_speed);
}

float Control::rawLocalClock() const {
    return static_cast<float>(static_cast<double>(m_local_at_reference) +
                              (static_cast<double>(m_clock) - static_cast<double>(m_reference_clock)) *
                                  static_cast<double>(m_speed));
}

void Control::setRawLocalClock(float localClock) {
    m_local_at_reference = localClock;
    m_reference_clock = m_clock;
}

float Control::clampedLocalClock() const {
    const float duration = m_local_duration;
    const float raw = rawLocalClock();
    if (duration <= 0) {
        return 0;
    }
    if (!std::isfinite(raw)) {
        return raw > 0 && m_loop_count != 0 ? duration : 0;
    }
    if (m_loop_count == 0) {
        float folded = std::fmod(raw, duration);
        if (folded < 0) {
            folded += duration;
        }
        return std::min(folded, duration);
    }
    if (raw <= 0) {
        return 0;
    }
    if (static_cast<double>(raw) >= static_cast<double>(m_loop_count) * duration) {
        return duration;
    }
    return std::fmod(raw, duration);
}

int Control::loopIndex() const {
    const float duration = m_local_duration;
    const float raw = rawLocalClock();
    if (duration <= 0 || !std::isfinite(raw)) {
        return 0;
    }
    const double pass = std::floor(static_cast<double>(raw) / duration);
    if (m_loop_count == 0) {
        return static_cast<int>(std::clamp(pass, -2147483648.0, 2147483647.0));
    }
    return static_cast<int>(std::clamp(pass, 0.0, static_cast<double>(m_loop_count - 1)));
}

void Control::completeAt(float clock) {
    m_completion_clock = clock;
    convertCompletion();
}

void Control::convertCompletion() {
    m_completion_local_valid = false;
    m_completion_pending = false;
    if (!m_follows_speed || !std::isfinite(m_completion_clock)) {
        return;
    }
    const float remaining = m_completion_clock - m_clock;
    if (m_speed != 0) {
        m_completion_local = rawLocalClock() + remaining * m_speed;
        m_completion_local_valid = true;
    } else {
        m_completion_pending = true;
        m_pending_remaining = remaining;
    }
}

float Control::completionClock() const {
    if (!m_follows_speed) {
        return m_completion_clock;
    }
    if (!m_completion_local_valid) {
        return kInfinity;
    }
    const float raw = rawLocalClock();
    if (m_speed == 0) {
        if (raw == m_completion_local) {
            return m_clock;
        }
        return kInfinity;
    }
    return m_clock + (m_completion_local - raw) / m_speed;
}

void Control::setCompletionFollowsSpeed(bool follows) {
    if (follows == m_follows_speed) {
        return;
    }
    if (follows) {
        m_follows_speed = true;
        convertCompletion();
    } else {
        m_completion_clock = completionClock();
        m_follows_speed = false;
        m_completion_local_valid = false;
        m_completion_pending = false;
    }
}

bool Control::isComplete() const {
    return m_completion_check && completionClock() <= m_clock;
}

float Control::easeIn(float duration, bool fromCurrent) {
    m_ease_from = fromCurrent ? easeCurveValue() : 0.0f;
    m_ease_start = m_instance->clock();
    m_ease_end = m_ease_start + std::max(0.0f, duration);
    m_easing_in = true;
    m_easing_out = false;
    return m_ease_end;
}

float Control::easeOut(float duration) {
    m_ease_from = easeCurveValue();
    m_ease_start = m_instance->clock();
    m_ease_end = m_ease_start + std::max(0.0f, duration);
    m_easing_out = true;
    m_easing_in = false;
    return m_ease_end;
}

float Control::easeCurveValue() const {
    if (!m_easing_in && !m_easing_out) {
        return 1;
    }
    float u = 1;
    if (m_clock <= m_ease_start) {
        u = 0;
    } else if (m_clock < m_ease_end) {
        u = (m_clock - m_ease_start) / (m_ease_end - m_ease_start);
    }
    const float s = smooth(std::clamp(u, 0.0f, 1.0f));
    return m_easing_in ? m_ease_from + (1 - m_ease_from) * s : m_ease_from * (1 - s);
}

float Control::effectiveWeight() const {
    return m_active ? m_weight * easeCurveValue() : 0.0f;
}

void Control::setTrackMask(const TrackMask* mask) {
    if (mask != nullptr) {
        m_mask.emplace(*mask);
    } else {
        m_mask.reset();
    }
}

float Control::samplingLoopPeriod() const {
    return m_loop_count != 1 && !m_clamped_looping ? m_local_duration : 0.0f;
}

void Control::bindAnimation(const Animation& animation, const TrackGroup& group) {
    m_animation = &animation;
    m_track_group = &group;
    const Skeleton& skeleton = m_instance->skeleton();
    std::unordered_map<std::string_view, int> byName;
    for (std::size_t i = group.transform_tracks.size(); i-- > 0;) {
        byName[group.transform_tracks[i].name] = static_cast<int>(i);  // the first of a name wins
    }
    m_bone_tracks.assign(skeleton.bones.size(), -1);
    for (std::size_t b = 0; b < skeleton.bones.size(); ++b) {
        if (const auto found = byName.find(skeleton.bones[b].name); found != byName.end()) {
            m_bone_tracks[b] = found->second;
        }
    }
}

Transform Control::sampleBone(int bone, float localClock, float loopPeriod) const {
    const Skeleton& skeleton = m_instance->skeleton();
    if (bone < 0 || bone >= skeleton.boneCount()) {
        return Transform::identity();
    }
    const auto b = static_cast<std::size_t>(bone);
    const Transform& rest = skeleton.bones[b].local_transform;
    if (!m_pose.empty()) {
        return b < m_pose.size() ? m_pose[b] : rest;
    }
    if (m_track_group == nullptr || b >= m_bone_tracks.size() || m_bone_tracks[b] < 0) {
        return rest;
    }
    const TransformTrack& track = m_track_group->transform_tracks[static_cast<std::size_t>(m_bone_tracks[b])];
    Transform result = rest;
    if (!track.position.empty()) {
        track.position.evaluateAt(localClock, result.position, false, loopPeriod);
        result.flags |= Transform::HasPosition;
    }
    if (!track.orientation.empty()) {
        track.orientation.evaluateAt(localClock, result.orientation, true, loopPeriod);
        result.flags |= Transform::HasOrientation;
    }
    if (!track.scale_shear.empty()) {
        track.scale_shear.evaluateAt(localClock, result.scale_shear, false, loopPeriod);
        result.flags |= Transform::HasScaleShear;
    }
    return result;
}

}  // namespace os::model
