/*
 * Holds the effect-file schema, and the engine's reading and writing of it, to what protoc says.
 * The first test compares one signature string per message with a table, so a changed field
 * number, label, type or default shows up as a differing string. The second hands text cases to
 * expectProtocRoundTrips, each with a message name, its content as protobuf text and whether that
 * content must parse. The two tests share no state.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/serialization/protobuf/pyro.pb.h"
#include "tests/support/Protoc.h"
#include "tests/support/ProtocCases.h"

namespace {

// The effect files' fields as the format gives them: number, label, type, default.
TEST(Pyro, SchemaHasTheFormatsFields) {
    // A signature lists fields in number order: the number, then o, r or * for optional, required
    // or repeated, a type letter, a default after = and a message or enum type after the colon. So
    // 1oe=REGION_POINT:Region is field 1, an optional Region that defaults to REGION_POINT.
    const struct {
        const char* type;
        const char* signature;
    } messages[] = {
        {"Range", "1of 2of"},
        {"RawImage", "1ru 2ru 3ry"},
        {"Disc", "1ru 2of=0"},
        {"Texture", "1oy 2om:RawImage 3om:Disc"},
        {"Shape", "1rs 2om:Texture"},
        {"Burst", "1rf 2ru"},
        {"Emission", "1of=0 2of=0 3of=0 4*m:Burst"},
        {"Birth", "1oe=REGION_POINT:Region 2om:Range 3om:v3f"},
        {"Motion", "1om:v3f 2of=0 3ob=false 4om:Range 5om:v3f 6of=0"},
        {"FloatKey", "1rf 2rf"},
        {"ColorKey", "1rf 2rm:colorf"},
        {"Layer",
         "1os 2os 3oe=BLEND_ALPHA:BlendMode 4ou=256 5om:Emission 6om:Range 7om:Birth 8om:Motion 9*m:FloatKey "
         "10om:Range 11om:Range 12om:Range 13*m:ColorKey"},
        {"Emitter", "1rs 2ou 3of 4ob=false 5*m:Layer"},
        {"PyroFile", "1*m:Shape 2*m:Emitter"},
    };
    for (const auto& m : messages) {
        EXPECT_EQ(kr::test::protocSignature(std::string("engine.serialization.protobuf.pyro.") + m.type),
                  m.signature)
            << m.type;
    }
}

// A file parses only with every required field of its tree; what the engine writes back is protoc's.
TEST(Pyro, FilesReadAsProtocWritesThem) {
    // The empty file passes because PyroFile has only repeated fields. Each failing case leaves
    // out one required field: a shape's or emitter's name, rgba of a raw image, count of a burst,
    // t of a size key, a of a color or z of a vector.
    const kr::test::ProtocCase cases[] = {
        {"pyro.PyroFile", "", true},
        {"pyro.PyroFile",
         "shapes { name: \"s\" texture { disc { size: 8 hardness: 0.5 } } } shapes { name: \"r\" texture { "
         "raw { "
         "width: 1 height: 1 rgba: \"abcd\" } } } emitters { name: \"e\" seed: 4 container_radius: 2 "
         "volumetric: "
         "true layers { name: \"l\" shape: \"s\" blend: BLEND_ADDITIVE max_particles: 10 emission { start: 1 "
         "duration: 2 rate: 3 bursts { time: 0.5 count: 4 } } life { min: 1 max: 2 } birth { region: "
         "REGION_BOX "
         "box { x: 1 y: 2 z: 3 } } motion { direction { x: 0 y: 1 z: 0 } spread: 10 radial: true speed { "
         "min: 1 } "
         "gravity { x: 0 y: 9.8 z: 0 } drag: 0.5 } size { t: 0 value: 1 } size_scale { max: 2 } rotation { "
         "min: "
         "-5 max: 5 } spin { min: 90 max: 90 } color { t: 1 color { r: 1 g: 0 b: 0 a: 0.5 } } } }",
         true},
        {"pyro.PyroFile", "shapes { texture { } }", false},
        {"pyro.PyroFile", "shapes { name: \"s\" texture { raw { width: 1 height: 1 } } }", false},
        {"pyro.PyroFile", "emitters { layers { } }", false},
        {"pyro.PyroFile", "emitters { name: \"e\" layers { emission { bursts { time: 1 } } } }", false},
        {"pyro.PyroFile", "emitters { name: \"e\" layers { size { value: 1 } } }", false},
        {"pyro.PyroFile", "emitters { name: \"e\" layers { color { t: 0 color { r: 1 g: 1 b: 1 } } } }",
         false},
        {"pyro.PyroFile", "emitters { name: \"e\" layers { motion { gravity { x: 1 y: 2 } } } }", false},
    };
    kr::test::expectProtocRoundTrips(cases);
}

}  // namespace
