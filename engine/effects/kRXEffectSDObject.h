#pragma once
// One node of an effect's object tree, built once from its document object: four tracks of timed
// segments (location, rotation in degrees, scale, colour), so that playing samples numbers and
// parses nothing.
//
// A track's segments cover the effect from its start (or from -1 for a property no keyframe sets)
// to its duration, in time order. The first value of a property holds from time 0 up to its first
// keyframe; the last holds from its last keyframe to the end. Each segment blends from its start
// value to its end value by the interpolation kind of the keyframe at its end: 0 linear, 1 smooth,
// 2 ease in, 3 ease out, any other value linear. Colours are clamped to [0, 1] when sampled.
//
// Keyframes are taken in document order; documents list each property's keyframes by ascending frame.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace engine {

namespace serialization::protobuf::krx {
class EffectObject;
}

class kRXEffectSharedData;

class kRXEffectSDObject {
public:
    static constexpr std::int32_t kSpriteType = 1;

    // The track numbers of sample.
    static constexpr int kLocationTrack = 1;
    static constexpr int kRotationTrack = 2;
    static constexpr int kScaleTrack = 3;
    static constexpr int kColorTrack = 4;

    template <class Value>
    struct Segment {
        float start_time = -1.0F;
        Value start_value{};
        float end_time = -1.0F;
        Value end_value{};
        std::int32_t interpolation = 0;
    };

    // The value a segment takes at `time`. A segment of no length shows its end value.
    template <class Value>
    [[nodiscard]] static Value blend(const Segment<Value>& segment, float time);
    // The blend weight of interpolation `kind` at the segment fraction `t` in [0, 1].
    [[nodiscard]] static float weight(std::int32_t kind, float t);

    explicit kRXEffectSDObject(const kRXEffectSharedData* data) : m_shared_data(data) {}
    kRXEffectSDObject(const kRXEffectSDObject&) = delete;
    kRXEffectSDObject& operator=(const kRXEffectSDObject&) = delete;
    virtual ~kRXEffectSDObject();

    // Builds the tracks from the keyframes and the children from the child objects.
    virtual void load(const serialization::protobuf::krx::EffectObject& message);

    // A sprite object (type 1) or a group object (any other type) for `message`, loaded.
    [[nodiscard]] static std::unique_ptr<kRXEffectSDObject> make(
        const kRXEffectSharedData* data, const serialization::protobuf::krx::EffectObject& message);

    // The location, rotation or scale track's value at `time`; (0, 0, 0) for another track number.
    [[nodiscard]] Vector3<float> sample(float time, int track) const;
    // The colour track's value at `time`, each component clamped to [0, 1].
    [[nodiscard]] Color<float> sampleColor(float time) const;

    [[nodiscard]] std::int32_t getType() const { return m_type; }
    [[nodiscard]] bool isVisible() const { return m_visible; }
    [[nodiscard]] const kRXEffectSharedData* getSharedData() const { return m_shared_data; }
    [[nodiscard]] const std::vector<std::unique_ptr<kRXEffectSDObject>>& getChildren() const {
        return m_children;
    }
    [[nodiscard]] const std::vector<Segment<Vector3<float>>>& getLocationTrack() const { return m_location; }
    [[nodiscard]] const std::vector<Segment<Vector3<float>>>& getRotationTrack() const { return m_rotation; }
    [[nodiscard]] const std::vector<Segment<Vector3<float>>>& getScaleTrack() const { return m_scale; }
    [[nodiscard]] const std::vector<Segment<Color<float>>>& getColorTrack() const { return m_color; }

private:
    std::int32_t m_type = 0;
    bool m_visible = false;
    const kRXEffectSharedData* m_shared_data;
    std::vector<Segment<Vector3<float>>> m_location;
    std::vector<Segment<Vector3<float>>> m_rotation;
    std::vector<Segment<Vector3<float>>> m_scale;
    std::vector<Segment<Color<float>>> m_color;
    std::vector<std::unique_ptr<kRXEffectSDObject>> m_children;
};

}  // namespace engine
