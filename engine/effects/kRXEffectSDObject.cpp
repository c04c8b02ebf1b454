/*
 * Turns the keyframes of one effect object into four tracks of timed segments and answers a
 * track's value at a moment. Loading feeds each keyframe to one builder per property, closes the
 * tracks at the effect's duration, then makes the child objects the same way, recursively.
 * Sampling picks the segment that covers the time, turns the time into a fraction, bends it by the
 * segment's interpolation and mixes the two end values. Frame rate and count come from the shared
 * data, so they must be set there before an object loads.
 */
#include "engine/effects/kRXEffectSDObject.h"

#include <algorithm>
#include <cmath>

#include "engine/effects/kRXEffectSDSpriteObject.h"
#include "engine/effects/kRXEffectSharedData.h"
#include "engine/serialization/protobuf/krx.pb.h"

namespace engine {

namespace {

namespace krx = serialization::protobuf::krx;

Vector3<float> valueOf(const serialization::protobuf::v3f& v) {
    return {v.x(), v.y(), v.z()};
}
Color<float> valueOf(const serialization::protobuf::colorf& c) {
    return {c.r(), c.g(), c.b(), c.a()};
}

Vector3<float> mix(const Vector3<float>& a, const Vector3<float>& b, float w) {
    return {a.x + w * (b.x - a.x), a.y + w * (b.y - a.y), a.z + w * (b.z - a.z)};
}
Color<float> mix(const Color<float>& a, const Color<float>& b, float w) {
    return {a.r + w * (b.r - a.r), a.g + w * (b.g - a.g), a.b + w * (b.b - a.b), a.a + w * (b.a - a.a)};
}

// Builds one property's track from the keyframes that carry it. `frameTime` is the length of a frame
// and `end` the effect's duration, both computed as the instance computes its duration, so that a
// keyframe on the last frame ends exactly at the end.
template <class Value>
class TrackBuilder {
public:
    using Segment = kRXEffectSDObject::Segment<Value>;

    // The initial value counts only while no keyframe carries the property: finish then writes a
    // single segment from -1 to the end that holds it. The first keyframe replaces it.
    TrackBuilder(std::vector<Segment>& track, const Value& initial, float frameTime, float end)
        : m_track(track), m_frame_time(frameTime), m_end(end) {
        m_working.start_value = initial;
    }

    // Closes the working segment at this keyframe and opens the next one there. With 4 frames a
    // second and 8 frames, keys A on frame 0 and B on frame 4 give a segment 0 to 1 from A to B,
    // and finish adds 1 to 2 holding B.
    void key(std::int32_t frame, const Value& value, std::int32_t interpolation) {
        if (frame == 0) {
            m_working.start_time = 0.0F;
            m_working.start_value = value;
            return;
        }
        // A start of -1 means no keyframe has come yet, so a first keyframe after frame 0 makes a
        // segment from 0 whose two ends are equal.
        if (m_working.start_time == -1.0F) {
            m_working.start_time = 0.0F;
            m_working.start_value = value;
        }
        const float time = static_cast<float>(frame) * m_frame_time;
        m_working.end_time = time;
        m_working.end_value = value;
        m_working.interpolation = interpolation;
        m_track.push_back(m_working);
        // Exact comparison works because both times are a frame number times the same frame
        // length. On the last frame the end time is left standing, which tells finish that the
        // track is already complete.
        if (m_working.end_time != m_end) {
            m_working.end_time = 0.0F;
            m_working.interpolation = 0;
            m_working.start_time = time;
            m_working.start_value = value;
        }
    }

    void finish() {
        if (m_working.end_time != m_end) {
            m_working.end_time = m_end;
            m_working.end_value = m_working.start_value;
            m_working.interpolation = 0;
            m_track.push_back(m_working);
        }
    }

private:
    std::vector<Segment>& m_track;
    float m_frame_time;
    float m_end;
    Segment m_working;
};

// The first segment that ends at `time` or later, else the last; the track is never empty once
// loaded, but an unloaded object answers with the default.
template <class Value>
Value sampleTrack(const std::vector<kRXEffectSDObject::Segment<Value>>& track, float time,
                  const Value& fallback) {
    if (track.empty()) {
        return fallback;
    }
    // A time on a border takes the earlier segment, at its end value. With two keyframes B and C
    // on one frame, that exact time shows B and any later time starts from C. A time past the end
    // takes the last segment, where blend clamps it.
    const auto found =
        std::find_if(track.begin(), track.end(), [time](const auto& s) { return s.end_time >= time; });
    return kRXEffectSDObject::blend(found != track.end() ? *found : track.back(), time);
}

constexpr Vector3<float> kDefaultScale{1.0F, 1.0F, 1.0F};
constexpr Color<float> kDefaultColor{1.0F, 1.0F, 1.0F, 1.0F};

}  // namespace

float kRXEffectSDObject::weight(std::int32_t kind, float t) {
    switch (kind) {
        case 1:
            return t * t * (3.0F - 2.0F * t);
        case 2:
            return t * t;
        case 3:
            return 1.0F - (1.0F - t) * (1.0F - t);
        default:
            return t;
    }
}

template <class Value>
Value kRXEffectSDObject::blend(const Segment<Value>& segment, float time) {
    const float length = segment.end_time - segment.start_time;
    // A segment of no length (two keyframes on one frame, an effect of no frames) would divide zero
    // by zero at its own time: it shows where it ends. So does a time that is no number.
    float t = 1.0F;
    if (length != 0.0F) {
        t = std::clamp((time - segment.start_time) / length, 0.0F, 1.0F);
        // std::clamp lets a NaN through, since both of its comparisons are false, so the test has
        // to come after it.
        if (std::isnan(t)) {
            t = 1.0F;
        }
    }
    return mix(segment.start_value, segment.end_value, weight(segment.interpolation, t));
}

// The template's body is visible only in this source file, so other files link against these two
// instantiations. A further value type needs its own line here and its own mix.
template Vector3<float> kRXEffectSDObject::blend(const Segment<Vector3<float>>&, float);
template Color<float> kRXEffectSDObject::blend(const Segment<Color<float>>&, float);

kRXEffectSDObject::~kRXEffectSDObject() = default;

std::unique_ptr<kRXEffectSDObject> kRXEffectSDObject::make(const kRXEffectSharedData* data,
                                                           const krx::EffectObject& message) {
    std::unique_ptr<kRXEffectSDObject> object = message.kind() == kSpriteType
                                                    ? std::make_unique<kRXEffectSDSpriteObject>(data)
                                                    : std::make_unique<kRXEffectSDObject>(data);
    // load is virtual and runs after construction, because a call from the base constructor would
    // not reach the sprite's override.
    object->load(message);
    return object;
}

// Tracks and children are appended, never cleared, so an object is to be loaded once, as make
// does.
void kRXEffectSDObject::load(const krx::EffectObject& message) {
    m_type = message.kind();
    m_visible = message.visible();

    const std::int32_t rate = m_shared_data != nullptr ? m_shared_data->getFrameRate() : 0;
    const std::int32_t count = m_shared_data != nullptr ? m_shared_data->getFrameCount() : 0;
    // Without a rate every keyframe falls on time 0 and the duration is 0, with no division by
    // zero.
    const float frameTime = rate != 0 ? 1.0F / static_cast<float>(rate) : 0.0F;
    const float end = static_cast<float>(count) * frameTime;

    TrackBuilder<Vector3<float>> location(m_location, Vector3<float>(), frameTime, end);
    TrackBuilder<Vector3<float>> rotation(m_rotation, Vector3<float>(), frameTime, end);
    TrackBuilder<Vector3<float>> scale(m_scale, kDefaultScale, frameTime, end);
    TrackBuilder<Color<float>> color(m_color, kDefaultColor, frameTime, end);
    // A property missing from a keyframe is skipped, not reset: location keys on frames 0 and 8
    // blend straight across a frame 4 that sets only colour.
    for (const krx::Keyframe& key : message.keyframes()) {
        if (key.has_location()) {
            location.key(key.frame(), valueOf(key.location()), key.location_easing());
        }
        if (key.has_rotation()) {
            rotation.key(key.frame(), valueOf(key.rotation()), key.rotation_easing());
        }
        if (key.has_scale()) {
            scale.key(key.frame(), valueOf(key.scale()), key.scale_easing());
        }
        if (key.has_color()) {
            color.key(key.frame(), valueOf(key.color()), key.color_easing());
        }
    }
    location.finish();
    rotation.finish();
    scale.finish();
    color.finish();

    m_children.reserve(static_cast<std::size_t>(message.children_size()));
    for (const krx::EffectObject& child : message.children()) {
        m_children.push_back(make(m_shared_data, child));
    }
}

Vector3<float> kRXEffectSDObject::sample(float time, int track) const {
    switch (track) {
        case kLocationTrack:
            return sampleTrack(m_location, time, Vector3<float>());
        case kRotationTrack:
            return sampleTrack(m_rotation, time, Vector3<float>());
        case kScaleTrack:
            return sampleTrack(m_scale, time, kDefaultScale);
        default:
            return {};
    }
}

// Clamping happens after blending, so keyframes may overshoot: a linear alpha from 0 to 2 is full
// at half the segment and stays there.
Color<float> kRXEffectSDObject::sampleColor(float time) const {
    const Color<float> c = sampleTrack(m_color, time, kDefaultColor);
    const auto unit = [](float v) { return std::clamp(v, 0.0F, 1.0F); };
    return {unit(c.r), unit(c.g), unit(c.b), unit(c.a)};
}

}  // namespace engine
