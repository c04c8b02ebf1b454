/*
 * Keyframes in a document become segments with a start, an end and an interpolation kind, and
 * these tests check first the segments, then the values sampled from them. Location, rotation,
 * scale and color have separate tracks, so a keyframe affects just the tracks it names. The last
 * test goes the whole way: a Python model writes both a document and the expected numbers, the
 * document is loaded and spawned, and after a seek to each time the actors must show those
 * numbers.
 */
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/effects/kRXEffectResource.h"
#include "engine/effects/kRXEffectSDObject.h"
#include "engine/effects/kRXEffectSharedData.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/SpriteActor.h"
#include "tests/support/EffectDocuments.h"
#include "tests/support/Python.h"

namespace {

using engine::kRXEffectSDObject;
using V3 = Vector3<float>;
using C4 = Color<float>;

// The tracks of the only top-level object of a document.
const kRXEffectSDObject& onlyObject(const std::shared_ptr<engine::kRXEffectResource>& effect) {
    // The result points into the effect's shared data, so the caller has to keep the effect in a
    // variable while using it. EXPECT stands here because ASSERT returns without a value, which a
    // function with a result does not allow.
    EXPECT_TRUE(effect);
    EXPECT_EQ(effect->getSharedData()->getObjects().size(), 1U);
    return *effect->getSharedData()->getObjects().front();
}

TEST(kRXEffectSDObject, TracksOfTheDocumentsKeyframes) {
    struct Case {
        std::string name;
        std::string keyframes;
        // (start time, end time, interpolation) of the location track.
        std::vector<std::array<float, 3>> segments;
    };
    // Computed as frame number times frame length, 10 * (1/30), about 0.333 s.
    const float third = 10.0F * (1.0F / 30.0F);
    // A start of -1 marks a track with no keyframe of its own. With one keyframe at frame 10, its
    // value holds from 0 to 0.333 under its easing of 2, and a plain segment then fills the time
    // up to the end at 1 s. A keyframe on the last frame needs no such filler. The easing belongs
    // to the segment that ends at the keyframe, so the one given at frame 0 in "start only" has no
    // segment to act on and the result is 0.
    const std::vector<Case> cases = {
        {"none", "", {{-1.0F, 1.0F, 0}}},
        {"one",
         "keyframes { frame: 10 location { x: 1 y: 2 z: 3 } location_easing: 2 }",
         {{0.0F, third, 2}, {third, 1.0F, 0}}},
        {"ends",
         "keyframes { frame: 0 location { x: 1 y: 2 z: 3 } } "
         "keyframes { frame: 30 location { x: 4 y: 5 z: 6 } location_easing: 3 }",
         {{0.0F, 1.0F, 3}}},
        {"start only",
         "keyframes { frame: 0 location { x: 1 y: 2 z: 3 } location_easing: 1 }",
         {{0.0F, 1.0F, 0}}},
        {"other tracks", "keyframes { frame: 15 scale { x: 1 y: 2 z: 3 } }", {{-1.0F, 1.0F, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto effect = kr::test::loadEffect(
            "tracks " + c.name,
            "effect_model { frame_count: 30 frames_per_second: 30 objects { name: \"o\" " + c.keyframes +
                " } }");
        const auto& track = onlyObject(effect).getLocationTrack();
        // Stops here when the counts differ, since the loop indexes both lists by the track's
        // size.
        ASSERT_EQ(track.size(), c.segments.size());
        for (std::size_t i = 0; i < track.size(); ++i) {
            EXPECT_FLOAT_EQ(track[i].start_time, c.segments[i][0]);
            EXPECT_FLOAT_EQ(track[i].end_time, c.segments[i][1]);
            EXPECT_EQ(track[i].interpolation, static_cast<int>(c.segments[i][2]));
        }
    }
}

TEST(kRXEffectSDObject, AnObjectWithoutKeyframesShowsTheDefaults) {
    const auto effect = kr::test::loadEffect(
        "defaults", "effect_model { frame_count: 30 frames_per_second: 30 objects { name: \"o\" } }");
    const auto& object = onlyObject(effect);
    // The times lie before, inside and after the segment from -1 to 1, so the defaults must hold
    // outside it too. Scale and color default to 1, not 0.
    for (const float time : {-2.0F, 0.0F, 0.5F, 1.0F, 9.0F}) {
        EXPECT_EQ(object.sample(time, kRXEffectSDObject::kLocationTrack), V3(0, 0, 0));
        EXPECT_EQ(object.sample(time, kRXEffectSDObject::kRotationTrack), V3(0, 0, 0));
        EXPECT_EQ(object.sample(time, kRXEffectSDObject::kScaleTrack), V3(1, 1, 1));
        EXPECT_EQ(object.sampleColor(time), C4(1, 1, 1, 1));
    }
}

TEST(kRXEffectSDObject, WeightsOfTheInterpolationKinds) {
    struct Case {
        int kind;
        float t;
        float weight;
    };
    // Kind 1 is t * t * (3 - 2t): 0.0625 * 2.5 = 0.15625. Kind 2 is t * t, and kind 3 is 1 - (1 -
    // t) * (1 - t), which gives 0.75 at a half. Other kinds, negative ones included, are linear.
    // The last two rows pin the curves to 1 at the end and 0 at the start.
    const std::vector<Case> cases = {
        {0, 0.25F, 0.25F}, {1, 0.25F, 0.15625F}, {2, 0.5F, 0.25F}, {3, 0.5F, 0.75F},
        {7, 0.3F, 0.3F},   {-1, 0.3F, 0.3F},     {1, 1.0F, 1.0F},  {3, 0.0F, 0.0F},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(kRXEffectSDObject::weight(c.kind, c.t), c.weight) << c.kind << " " << c.t;
    }
}

// An effect of no frames has segments of no length; at their time they show their end, never 0/0.
TEST(kRXEffectSDObject, ASegmentOfNoLengthShowsItsEndValue) {
    const auto effect = kr::test::loadEffect(
        "nolength",
        "effect_model { frame_count: 0 frames_per_second: 30 objects { name: \"o\""
        " keyframes { frame: 0 location { x: 4 y: 5 z: 6 } color { r: 0.5 g: 1 b: 1 a: 1 } } } }");
    const auto& object = onlyObject(effect);
    ASSERT_EQ(object.getLocationTrack().size(), 1U);
    EXPECT_EQ(object.getLocationTrack()[0].start_time, object.getLocationTrack()[0].end_time);
    EXPECT_EQ(object.sample(0.0F, kRXEffectSDObject::kLocationTrack), V3(4, 5, 6));
    EXPECT_EQ(object.sampleColor(0.0F), C4(0.5F, 1, 1, 1));
    // The fields are start time, start value, end time, end value and kind. Here the position in
    // the segment would be (2 - 2) / (2 - 2), so the length has to be tested before dividing.
    const kRXEffectSDObject::Segment<V3> same{2.0F, V3(1, 1, 1), 2.0F, V3(3, 3, 3), 1};
    EXPECT_EQ(kRXEffectSDObject::blend(same, 2.0F), V3(3, 3, 3));
    // A time that is not a number gives the end value as well, so for such a segment the result
    // must not depend on the time at all.
    EXPECT_EQ(kRXEffectSDObject::blend(same, std::nanf("")), V3(3, 3, 3));
}

// The Part's track building and sampling written again in Python over float32, from the keyframe
// lists it also writes the document from; the engine's actors must show what it computes.
constexpr const char* kModel = R"PY(
import numpy as np
f = np.float32
count, rate = 48, 24
# per object: kind, visible, image, keyframes [(frame, {prop: (value, easing or None)})], children
objects = [
  (1, True, 'star.png', [
      (0,  {'location': ((0, 0, 0), None), 'color': ((1, 0, 0, 1), None)}),
      (6,  {'color': ((1.5, 0.25, -0.5, 0.75), 1)}),
      (12, {'location': ((10, -4, 2), 1), 'scale': ((2, 3, 1), 2)}),
      (20, {'rotation': ((0, 0, 90), 7)}),
      (30, {'location': ((-6, 8, 0), 2)}),
      (36, {'rotation': ((10, 20, -45), -1), 'color': ((0, 1, 0.5, 0.5), 3)}),
      (48, {'location': ((5, 5, 5), 3), 'scale': ((0.5, 0.5, 2), 0)}),
  ], [
      (0, True, '', [
          (10, {'location': ((3, 0, 0), None)}),
          (24, {'location': ((3, 9, 1), 1), 'scale': ((4, 4, 4), 3)}),
      ], []),
  ]),
]
defaults = {'location': (0, 0, 0), 'rotation': (0, 0, 0), 'scale': (1, 1, 1), 'color': (1, 1, 1, 1)}
L = f(1) / f(rate)
K = f(count) * L

def track(keys, prop):
    segs = []
    w = [f(-1), np.array(defaults[prop], dtype=f), f(-1), None, 0]
    for frame, props in keys:
        if prop not in props:
            continue
        value, easing = props[prop]
        value = np.array(value, dtype=f)
        if frame == 0:
            w[0], w[1] = f(0), value
            continue
        if w[0] == f(-1):
            w[0], w[1] = f(0), value
        w[2], w[3], w[4] = f(frame) * L, value, (easing or 0)
        segs.append(list(w))
        if w[2] != K:
            w = [f(frame) * L, value, f(0), w[3], 0]
    if w[2] != K:
        w[2], w[3], w[4] = K, w[1], 0
        segs.append(list(w))
    return segs

def weight(kind, t):
    if kind == 1: return t * t * (f(3) - f(2) * t)
    if kind == 2: return t * t
    if kind == 3: return f(1) - (f(1) - t) * (f(1) - t)
    return t

def sample(segs, time):
    seg = next((s for s in segs if s[2] >= time), segs[-1])
    if seg[2] == seg[0]:
        t = f(1)
    else:
        t = f(min(max((time - seg[0]) / (seg[2] - seg[0]), f(0)), f(1)))
    return seg[1] + weight(seg[4], t) * (seg[3] - seg[1])

def text(obj):
    kind, visible, image, keys, children = obj
    out = 'name: "o" kind: %d visible: %s ' % (kind, 'true' if visible else 'false')
    if image:
        out += 'sprite { image: "%s" } ' % image
    for frame, props in keys:
        out += 'keyframes { frame: %d ' % frame
        for prop in ('location', 'rotation', 'scale', 'color'):
            if prop in props:
                value, easing = props[prop]
                names = 'rgba' if prop == 'color' else 'xyz'
                out += '%s { %s } ' % (prop, ' '.join('%s: %r' % (n, float(v)) for n, v in zip(names, value)))
                if easing is not None:
                    out += '%s_easing: %d ' % (prop, easing)
        out += '} '
    for child in children:
        out += 'children { ' + text(child) + '} '
    return out

flat = []
def walk(obj):
    flat.append(obj)
    for child in obj[4]:
        walk(child)
for obj in objects:
    walk(obj)

print('DOC effect_model { frame_count: %d frames_per_second: %d %s}' % (
    count, rate, ''.join('objects { ' + text(o) + '} ' for o in objects)))
times = [f(x) for x in (-0.5, 0, 0.1, 0.25, 10 / 24, 0.45, 0.5, 0.6, 0.75, 0.9, 1.0, 1.1, 1.25, 1.4, 1.5, 1.75, 1.99, 2.0, 3.0)]
for time in times:
    for index, obj in enumerate(flat):
        keys = obj[3]
        values = [sample(track(keys, p), time) for p in ('location', 'rotation', 'scale')]
        color = np.clip(sample(track(keys, 'color'), time), f(0), f(1))
        numbers = [float(time), index] + [float(v) for vs in values for v in vs] + [float(c) for c in color]
        print('S ' + ' '.join('%.9g' % n for n in numbers))
)PY";

TEST(kRXEffectSDObject, SpritesShowTheInterpolationComputedIndependently) {
    // The model prints one "DOC" line with the document, then one "S" line per time and object:
    // the time, the object's index and 13 numbers, written with enough digits to read back the
    // same float.
    std::istringstream lines(kr::test::runPython(kModel));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    // A search backwards from position 0 can match only at the very start, so this tests for the
    // prefix.
    ASSERT_EQ(line.rfind("DOC ", 0), 0U);
    const auto effect = kr::test::loadEffect("interpolation", line.substr(4));
    ASSERT_TRUE(effect);
    engine::ActorBase owner;
    ASSERT_NE(effect->spawn(&owner), nullptr);
    std::vector<const kRXEffectSDObject*> objects;
    const kRXEffectSDObject& top = *effect->getSharedData()->getObjects().front();
    // The order must match the model's walk, parent before child, because its lines name objects
    // by index.
    objects.push_back(&top);
    objects.push_back(top.getChildren().front().get());
    // The parent is a visible object of kind 1 with an image and becomes a sprite. The child has
    // kind 0, so the loop also covers an actor that need not be one.
    ASSERT_NE(dynamic_cast<engine::SpriteActor*>(effect->getActor(objects[0])), nullptr);

    int checked = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line.substr(2));
        float time = 0;
        std::size_t index = 0;
        // Three numbers each for location, rotation and scale, then four for color.
        std::array<float, 13> want{};
        in >> time >> index;
        for (float& v : want) {
            in >> v;
        }
        ASSERT_TRUE(in) << line;
        ASSERT_LT(index, objects.size());
        // A seek writes the values into the actors at once, with no play or tick. At 0.25 s the
        // parent is halfway to its keyframe at frame 12 (0.5 s); kind 1 gives weight 0.5 there, so
        // its location is (5, -2, 1).
        effect->seek(time);
        const engine::ActorBase* actor = effect->getActor(objects[index]);
        ASSERT_NE(actor, nullptr);
        const V3 location = actor->getLocation();
        const V3 rotation = actor->getRotation();
        const V3 scale = actor->getScale();
        // The model limits color to 0 to 1 after blending, not before. The keyframe at 0.25 s has
        // red 1.5 and blue -0.5, so the actor must show 1 and 0 there, while the blending around
        // it still uses the unlimited values.
        const C4 color = actor->getColor();
        const std::array<float, 13> got = {location.x, location.y, location.z, rotation.x, rotation.y,
                                           rotation.z, scale.x,    scale.y,    scale.z,    color.r,
                                           color.g,    color.b,    color.a};
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], want[i], 1e-4F) << "time " << time << " object " << index << " value " << i;
        }
        ++checked;
    }
    // Guards against output that ends early: 19 times for 2 objects. Without it, a loop that read
    // no lines would pass.
    EXPECT_EQ(checked, 19 * 2);
}

}  // namespace
