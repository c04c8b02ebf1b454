/*
 * Pins the effect document schemas down in three independent ways. Their fields are compared with
 * a written-out table, text documents make a round trip through protoc, and one file is assembled
 * in Python from bare field numbers. The last would expose an error shared by the schema and
 * protoc's use of it, such as a wrong field number. Throughout, a missing required field anywhere
 * in the tree rejects the whole document.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/krx.pb.h"
#include "tests/support/Protoc.h"
#include "tests/support/ProtocCases.h"
#include "tests/support/Python.h"

namespace {

namespace krx = engine::serialization::protobuf::krx;

// Passes on the success flag, which is false for a broken encoding and for a missing required
// field alike.
bool parse(google::protobuf::MessageLite& message, const std::string& bytes) {
    return engine::serialization::parseFromArray(message, bytes.data(), static_cast<int>(bytes.size()));
}

// The effect documents' fields as the format gives them: number, label, type, default.
TEST(Krx, SchemaHasTheFormatsFields) {
    const struct {
        const char* type;
        // Each entry is the field number, then r for required, o for optional or * for repeated,
        // then a type letter, with the message type after a colon. "20om:EffectSpriteObject" is
        // thus an optional message in field 20, and "40*m:EffectObject" a repeated one that lets
        // objects nest. A change to a number, label or type in the schema has to be matched here.
        const char* signature;
    } messages[] = {
        {"Keyframe", "1ri 10om:v3f 11oi 12om:v3f 13oi 14om:v3f 15oi 16om:colorf 17oi"},
        {"EffectSpriteObject", "1rs"},
        {"EffectObject", "1rs 2ob 3oi 20om:EffectSpriteObject 30*m:Keyframe 40*m:EffectObject"},
        {"EffectModel", "1ri 2ri 20*m:EffectObject"},
        {"Layer", "1rs 2rs 20*m:Keyframe"},
        {"LayersModel", "1*m:Layer"},
        {"EffectDocument", "20om:EffectModel 30om:LayersModel"},
        {"EffectProjectSprite", "1rs"},
        {"EffectProject", "1rs 2oi 20*m:EffectProjectSprite"},
    };
    for (const auto& m : messages) {
        EXPECT_EQ(kr::test::protocSignature(std::string("engine.serialization.protobuf.krx.") + m.type),
                  m.signature)
            << m.type;
    }
}

// A document parses only when every required field of its tree is there, layers included.
TEST(Krx, DocumentsReadAsProtocWritesThem) {
    // Each rejected row breaks one thing in an otherwise complete document: a location without z,
    // a color without a, a keyframe without its frame, a grandchild without a name. An empty
    // EffectDocument parses because both models are optional. Required means present, not
    // non-zero, so a frame_count of 0 is accepted.
    const kr::test::ProtocCase cases[] = {
        {"krx.EffectDocument", "", true},
        {"krx.EffectDocument",
         "effect_model { frame_count: 30 frames_per_second: 15 objects { name: \"root\" visible: true kind: "
         "1 "
         "sprite { image: \"spark.png\" } keyframes { frame: 0 location { x: 1 y: -2 z: 3 } location_easing: "
         "2 } "
         "keyframes { frame: 10 rotation { x: 0 y: 0 z: 90 } rotation_easing: 1 scale { x: 2 y: 2 z: 1 } "
         "scale_easing: 3 color { r: 1 g: 0.5 b: 0 a: 0.25 } color_easing: 3 } "
         "children { name: \"child\" kind: -1 children { name: \"grandchild\" } } } objects { name: "
         "\"other\" } } "
         "layers_model { layers { name: \"l\" label: \"L\" keyframes { frame: 5 } } }",
         true},
        {"krx.EffectDocument", "effect_model { frame_count: 1 }", false},
        {"krx.EffectDocument", "effect_model { frames_per_second: 1 }", false},
        {"krx.EffectDocument", "effect_model { frame_count: 1 frames_per_second: 1 objects { kind: 1 } }",
         false},
        {"krx.EffectDocument",
         "effect_model { frame_count: 1 frames_per_second: 1 objects { name: \"o\" sprite { } } }", false},
        {"krx.EffectDocument",
         "effect_model { frame_count: 1 frames_per_second: 1 objects { name: \"o\" keyframes { "
         "location_easing: 1 "
         "} } }",
         false},
        {"krx.EffectDocument",
         "effect_model { frame_count: 1 frames_per_second: 1 objects { name: \"o\" keyframes { frame: 1 "
         "location { "
         "x: 1 y: 2 } } } }",
         false},
        {"krx.EffectDocument",
         "effect_model { frame_count: 1 frames_per_second: 1 objects { name: \"o\" keyframes { frame: 1 "
         "color { r: "
         "1 g: 1 b: 1 } } } }",
         false},
        {"krx.EffectDocument",
         "effect_model { frame_count: 1 frames_per_second: 1 objects { name: \"o\" children { children { } } "
         "} }",
         false},
        // Layers are never used, yet a broken one rejects the document.
        {"krx.EffectDocument", "layers_model { layers { name: \"l\" } }", false},
        {"krx.EffectDocument", "layers_model { layers { label: \"L\" } }", false},
        {"krx.EffectDocument", "layers_model { layers { name: \"l\" label: \"L\" keyframes { } } }", false},
        {"krx.EffectModel", "frame_count: 0 frames_per_second: 0", true},
        {"krx.LayersModel", "", true},
        {"krx.EffectProject", "name: \"p\" number: -3 sprites { image: \"a\" } sprites { image: \"b\" }",
         true},
        {"krx.EffectProject", "number: 3", false},
        {"krx.EffectProject", "name: \"p\" sprites { }", false},
        {"krx.EffectProjectSprite", "", false},
    };
    kr::test::expectProtocRoundTrips(cases);
}

// A file's bytes built by hand from the format's numbers, so that neither our schema nor protoc's
// reading of it decides what they mean.
TEST(Krx, ReadsAFileWrittenFromTheFormat) {
    // The script knows only the wire rules: a tag is the number shifted left by three plus the
    // wire type, and messages and strings carry their length. Field 20 gives 20 * 8 + 2 = 162,
    // written as A2 01. floats() numbers its values from 1, so the colour's 0.5, 0.25, 1 and 0.75
    // become r, g, b and a. Field 99 is not in the schema and must be skipped without failing the
    // parse.
    const std::string bytes = kr::test::runPython(R"(
import struct
def varint(n):
    out = b''
    while n >= 0x80:
        out += bytes([(n & 0x7F) | 0x80])
        n >>= 7
    return out + bytes([n])
def field(number, wire, payload):
    return varint(number << 3 | wire) + payload
def message(number, body):
    return field(number, 2, varint(len(body)) + body)
def floats(*values):
    return b''.join(field(i + 1, 5, struct.pack('<f', v)) for i, v in enumerate(values))
key = field(1, 0, varint(12)) + message(16, floats(0.5, 0.25, 1, 0.75)) + field(17, 0, varint(2))
obj = (message(1, b'star') + field(2, 0, varint(1)) + field(3, 0, varint(1)) + message(20, message(1, b'a.png'))
       + message(30, key) + message(40, message(1, b'kid')))
model = field(1, 0, varint(24)) + field(2, 0, varint(12)) + message(20, obj)
print((message(20, model) + field(99, 0, varint(1))).hex())
)");
    krx::EffectDocument document;
    ASSERT_TRUE(parse(document, kr::test::fromHex(bytes)));
    // This reference and the ones taken from it below point into document, so they must not be
    // used after the next parse, which clears it.
    const krx::EffectModel& model = document.effect_model();
    EXPECT_EQ(model.frame_count(), 24);
    EXPECT_EQ(model.frames_per_second(), 12);
    ASSERT_EQ(model.objects_size(), 1);
    const krx::EffectObject& star = model.objects(0);
    EXPECT_EQ(star.name(), "star");
    EXPECT_TRUE(star.visible());
    EXPECT_EQ(star.kind(), 1);
    EXPECT_EQ(star.sprite().image(), "a.png");
    ASSERT_EQ(star.keyframes_size(), 1);
    const krx::Keyframe& key = star.keyframes(0);
    EXPECT_EQ(key.frame(), 12);
    // A key that carries only a colour leaves the other tracks without a point.
    EXPECT_TRUE(key.has_color());
    EXPECT_FALSE(key.has_location() || key.has_rotation() || key.has_scale());
    // These fractions are exact in binary, so comparing floats for equality is sound.
    EXPECT_EQ(key.color().g(), 0.25F);
    EXPECT_EQ(key.color().a(), 0.75F);
    EXPECT_EQ(key.color_easing(), 2);
    ASSERT_EQ(star.children_size(), 1);
    EXPECT_EQ(star.children(0).name(), "kid");
    EXPECT_FALSE(document.has_layers_model());

    // An empty file is a document with neither model, whose effect has no objects.
    EXPECT_TRUE(parse(document, ""));
    EXPECT_FALSE(document.has_effect_model());
    // Reading an absent model yields a default one instead of failing. Its zero frame count looks
    // like a real value, so only has_effect_model() tells the two apart.
    EXPECT_EQ(document.effect_model().objects_size(), 0);
    EXPECT_EQ(document.effect_model().frame_count(), 0);
}

}  // namespace
