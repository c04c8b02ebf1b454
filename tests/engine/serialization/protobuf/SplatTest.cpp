/*
 * Checks the level-editor messages against the schema protoc reports, against text cases encoded
 * by protoc, against exact wire bytes and through the getters and setters of the generated
 * classes. Most tests are tables walked by a loop or by expectProtocRoundTrips, with a trace or
 * streamed name to tell which row failed. The byte tests create a message from its full name with
 * newMessage, then pass it through parse and written, so they use the engine's own entry points.
 * Fields labelled r in the schema table decide which inputs the later tables expect to fail. No
 * test leaves state for another.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/serialization/MessageType.h"
#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/splat.pb.h"
#include "tests/support/Protoc.h"
#include "tests/support/ProtocCases.h"
#include "tests/support/Python.h"

namespace {

namespace splat = engine::serialization::protobuf::splat;
using kr::test::fromHex;

// Ends in a dot so that a table's message name can be appended directly. The same string picks
// this package's messages out of protoc's schema list. Cases for expectProtocRoundTrips use the
// shorter form splat.Name instead.
const std::string kPackage = "engine.serialization.protobuf.splat.";

// Takes the length from the string, so zero bytes inside the input count as data, as in 120200ff.
// The result is false for malformed bytes and also for well-formed ones that leave a required
// field unset; ReadsOnlyWhatTheFormatDefines has rows for both.
bool parse(google::protobuf::MessageLite& message, const std::string& bytes) {
    return engine::serialization::parseFromArray(message, bytes.data(), static_cast<int>(bytes.size()));
}

// Uses EXPECT_TRUE because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns a string. After a failed write the test is marked as failed but goes on,
// and the caller still compares whatever out holds.
std::string written(const google::protobuf::MessageLite& message) {
    std::string out;
    EXPECT_TRUE(engine::serialization::serializeToString(message, out));
    return out;
}

// Every message of the level-editor package with the fields the format gives it: number, label, type,
// default, the type of a message or enum field; no field is packed.
TEST(Splat, SchemaHasTheFormatsFields) {
    // Read a row as number, label and type letter: 30re:Collider.Kind is field 30, a required
    // enum, and 33*m:v2f is field 33, a repeated v2f message. Text after = is a declared default,
    // as in 12of=40. Nested messages have dotted names relative to kPackage. Adding, renumbering
    // or retyping a field means changing its row, and a new r label also changes which of the
    // later cases may parse.
    const struct {
        const char* type;
        const char* signature;
    } messages[] = {
        {"Material.Mesh", "1os 2os"},
        {"Material.Texture", "1os 2os 3os"},
        {"Material.TextureMapping", "1os 2*m:Material.Texture"},
        {"Material",
         "1rs 2os 3ob=true 4ob=true 5*m:Material.Mesh 6*m:Material.TextureMapping 10of 11of 12of 13ob 14ob "
         "15ob "
         "16*s 17*s 18of 19os"},
        {"MaterialInstance",
         "1os 2os 3os 4om:v3f 5om:Material 6om:Material.Mesh 7om:Material.Texture 8of 9os"},
        {"CollisionFilter",
         "1ob 2ob 3ob 4ob 5ob 6ob 7ob=true 8ob 9ob 10ob 11ob 12ob 13ob 14ob=true 15ob=true 16ob=true"},
        {"Collider",
         "1os 2oi 3of 10om:CollisionFilter 15om:v2f 16of 17ob 18of 19of=1 20of 21om:MaterialInstance "
         "30re:Collider.Kind 31of=1 32om:v2f 33*m:v2f"},
        {"RigidBody", "1os 2oi 10oe:RigidBody.Kind 11om:v2f 12of 13of 14of 15ob 30*m:Collider"},
        {"Joint",
         "1os 2oe=KIND_1:Joint.Kind 3os 4os 5ob 6ob=true 7of 9om:v2f 10om:v2f 11om:v2f 12om:v2f 13om:v2f "
         "15ob "
         "16of 17of 18ob 19of 20of 21ob 22of 23of 24ob 25of 26of 27ob 28of 29of 30os 31os 32of 33om:v2f "
         "34om:v2f "
         "35of"},
        {"Behavior", "1os 2om:Dictionary 3ob"},
        {"Camera", "1om:v2f 2om:v2f 3of 11ob 12om:v2f"},
        {"GameObject",
         "1os 2oi 3om:Dictionary 4oi 5of 6ob 10om:v2f 11of 12os 13om:Dictionary 14ob 15ob 20om:Behavior "
         "30om:RigidBody 35om:Camera"},
        {"Decoration", "1os 2os 5om:v3f 6om:v3f 8om:MaterialInstance 9om:colorf 10ob 11ob 12ob=true"},
        {"Prefab", "1rs 2os 10*m:GameObject 11*m:Joint 12*m:Decoration"},
        {"LevelDocument",
         "1os 2os 3oe:LevelDocument.Kind3 10os 11oe=KIND11_1:LevelDocument.Kind11 12of=40 13os 14of 15of "
         "20om:ViewState 21om:ObjectsModel 22om:TerrainModel 23*m:Material 24om:FogOptions"},
        {"ViewState", "1om:v2f 2of 3om:GridProperties"},
        {"GridProperties", "1of 2om:colorf 3ob 4of 5om:colorf 6om:v2f 7ob 8om:v2f 9om:v3f 10ob 11of=0.4"},
        {"ObjectsModel", "1*m:GameObject 2*m:Joint 3oi 4oi 5*m:Decoration"},
        {"TerrainModel",
         "1oi 2om:v2f 10os 11*m:polygoni 20os 21*m:polygonf 35om:IndexedMesh 36om:IndexedMesh "
         "37om:IndexedMesh "
         "38om:IndexedMesh"},
        {"polygoni", "1*m:v2i"},
        {"polygonf", "1*m:v2f"},
        {"FogOptions", "1oi 2of 3of 4of 5om:colorf"},
        {"MeshMapping", "1os 4os 5om:v3f 6*m:MeshMapping.BoneInfo 7*m:Joint 8os"},
        {"MeshMapping.BoneInfo", "1rs 2*m:Collider"},
        {"DocumentBackup", "1os 2oy 3os 10om:LevelDocument 11om:MeshMapping"},
        {"RemoteClientDocument", "1ob 2om:DocumentBackup"},
        {"ReplayDocument",
         "1rs 2rs 3ru 4*m:ReplayDocument.InputEventRecord 5ou 6os 7*m:ReplayDocument.UIEventRecord "
         "8om:Dictionary 9ou"},
        {"ReplayDocument.InputEvent", "1os 2of 3om:v2f 4om:v2f 5ob 6oi 7om:v2f 8oi"},
        {"ReplayDocument.InputEventRecord", "1ru 2*m:ReplayDocument.InputEvent"},
        {"ReplayDocument.UIEventRecord", "1ru 2*e:ReplayDocument.Kind"},
    };
    // Gathers the messages protoc knows under the package, with the prefix cut off. Messages under
    // other prefixes are left out, so they need no row in the table.
    std::vector<std::string> described;
    for (const std::string& name : kr::test::protocSchemas().messages) {
        if (name.starts_with(kPackage)) {
            described.push_back(name.substr(kPackage.size()));
        }
    }
    // The loop below visits only the table's rows and cannot notice a message that has none.
    // Comparing the counts closes that gap: a message added to the package without a row makes the
    // left side larger. The check does not stop the test, so differing signatures are still listed
    // in the same run.
    EXPECT_EQ(described.size(), std::size(messages));
    for (const auto& m : messages) {
        EXPECT_EQ(kr::test::protocSignature(kPackage + m.type), m.signature) << m.type;
    }

    // Enum values outside these ranges are not the enum's.
    const struct {
        const char* name;
        // A plain function pointer lets the validity checks of unrelated enum types share one
        // table.
        bool (*valid)(int);
        // The highest valid number. These enums start at 0 and have no gaps, so one bound is
        // enough; 0 means that a single value is valid, as for ReplayDocument.Kind.
        int last;
    } enums[] = {
        {"Collider.Kind", splat::Collider_Kind_IsValid, 4},
        {"RigidBody.Kind", splat::RigidBody_Kind_IsValid, 2},
        {"Joint.Kind", splat::Joint_Kind_IsValid, 5},
        {"LevelDocument.Kind3", splat::LevelDocument_Kind3_IsValid, 3},
        {"LevelDocument.Kind11", splat::LevelDocument_Kind11_IsValid, 1},
        {"ReplayDocument.Kind", splat::ReplayDocument_Kind_IsValid, 0},
    };
    for (const auto& e : enums) {
        // Runs from one below the first value to past the largest bound, 5 for Joint.Kind, so both
        // edges of each enum are crossed. For Collider.Kind, with last 4, the values 0 to 4 must
        // be valid while -1, 5, 6 and 7 must not.
        for (int value = -1; value <= 7; ++value) {
            EXPECT_EQ(e.valid(value), value >= 0 && value <= e.last) << e.name << " " << value;
        }
    }
}

// What must be there, at any depth: an empty message that must fail fails, one that may pass passes,
// and a message holding a broken one fails with it.
TEST(Splat, RequiredFieldsAtEveryDepth) {
    // The third member says whether the content must parse. The first block gives each message of
    // the package empty, and those expected to fail are the ones with an r field in the signature
    // table. The second block moves the gap deeper. In the Collider case with two v2f_33 entries
    // the first is complete and the second lacks y, so checking only the first element of a list
    // would not do. In the RemoteClientDocument cases a nameless bone info or material, levels
    // below, must make the outermost message fail.
    const kr::test::ProtocCase cases[] = {
        {"splat.Material.Mesh", "", true},
        {"splat.Material.Texture", "", true},
        {"splat.Material.TextureMapping", "", true},
        {"splat.Material", "", false},
        {"splat.MaterialInstance", "", true},
        {"splat.CollisionFilter", "", true},
        {"splat.Collider", "", false},
        {"splat.RigidBody", "", true},
        {"splat.Joint", "", true},
        {"splat.Behavior", "", true},
        {"splat.Camera", "", true},
        {"splat.GameObject", "", true},
        {"splat.Decoration", "", true},
        {"splat.Prefab", "", false},
        {"splat.LevelDocument", "", true},
        {"splat.ViewState", "", true},
        {"splat.GridProperties", "", true},
        {"splat.ObjectsModel", "", true},
        {"splat.TerrainModel", "", true},
        {"splat.polygoni", "", true},
        {"splat.polygonf", "", true},
        {"splat.FogOptions", "", true},
        {"splat.MeshMapping", "", true},
        {"splat.MeshMapping.BoneInfo", "", false},
        {"splat.DocumentBackup", "", true},
        {"splat.RemoteClientDocument", "", true},
        {"splat.ReplayDocument", "", false},
        {"splat.ReplayDocument.InputEvent", "", true},
        {"splat.ReplayDocument.InputEventRecord", "", false},
        {"splat.ReplayDocument.UIEventRecord", "", false},

        {"splat.Material", "string_1: \"m\"", true},
        {"splat.MaterialInstance", "material { string_2: \"x\" }", false},
        {"splat.MaterialInstance", "v3f_4 { x: 1 y: 2 }", false},
        {"splat.MaterialInstance",
         "mesh { } texture { } v3f_4 { x: 1 y: 2 z: 3 } material { string_1: \"m\" }", true},
        {"splat.Collider", "kind: KIND_4", true},
        {"splat.Collider", "kind: KIND_0 v2f_33 { x: 1 y: 2 } v2f_33 { x: 1 }", false},
        {"splat.Collider", "kind: KIND_0 material_instance { material { } }", false},
        {"splat.Collider", "kind: KIND_0 v2f_15 { y: 1 }", false},
        {"splat.RigidBody", "colliders { kind: KIND_1 } colliders { kind: KIND_2 }", true},
        {"splat.RigidBody", "colliders { kind: KIND_1 } colliders { string_1: \"no kind\" }", false},
        {"splat.RigidBody", "v2f_11 { x: 1 }", false},
        {"splat.Joint", "v2f_34 { y: 1 }", false},
        {"splat.Behavior", "dictionary { values { key: \"k\" } }", false},
        {"splat.Camera", "v2f_12 { x: 1 }", false},
        {"splat.GameObject", "rigid_body { colliders { } }", false},
        {"splat.GameObject", "dictionary_13 { values { value { } } }", false},
        {"splat.GameObject", "camera { v2f_1 { x: 1 } }", false},
        {"splat.Decoration", "colorf_9 { r: 1 }", false},
        {"splat.Decoration", "material_instance { material { } }", false},
        {"splat.Prefab", "string_1: \"p\"", true},
        {"splat.Prefab",
         "string_1: \"p\" game_objects { } game_objects { rigid_body { colliders { kind: KIND_1 } colliders "
         "{ } } }",
         false},
        {"splat.Prefab", "string_1: \"p\" joints { v2f_9 { x: 1 } }", false},
        {"splat.LevelDocument", "materials { string_1: \"a\" } materials { string_2: \"b\" }", false},
        {"splat.LevelDocument", "objects_model { game_objects { rigid_body { colliders { } } } }", false},
        {"splat.LevelDocument", "terrain_model { indexed_mesh_37 { bounds_min { x: 1 } } }", false},
        {"splat.LevelDocument", "terrain_model { polygons_i { v2i_1 { x: 1 } } }", false},
        {"splat.LevelDocument", "view_state { grid_properties { colorf_5 { r: 1 g: 1 b: 1 } } }", false},
        {"splat.LevelDocument", "fog_options { colorf_5 { a: 1 } }", false},
        {"splat.LevelDocument", "objects_model { decorations { v3f_6 { z: 1 } } }", false},
        {"splat.MeshMapping", "bone_infos { string_1: \"b\" colliders { } }", false},
        {"splat.MeshMapping", "v3f_5 { x: 1 y: 1 }", false},
        {"splat.RemoteClientDocument", "document_backup { mesh_mapping { bone_infos { } } }", false},
        {"splat.RemoteClientDocument", "document_backup { level_document { materials { } } }", false},
        {"splat.ReplayDocument", "string_1: \"a\" string_2: \"b\"", false},
        {"splat.ReplayDocument", "string_1: \"a\" string_2: \"b\" uint32_3: 0 ui_event_records { }", false},
        {"splat.ReplayDocument",
         "string_1: \"a\" string_2: \"b\" uint32_3: 0 input_event_records { uint32_1: 1 input_events { v2f_3 "
         "{ x: "
         "1 } } }",
         false},
        {"splat.ReplayDocument",
         "string_1: \"a\" string_2: \"b\" uint32_3: 0 dictionary { values { key: \"k\" } }", false},
    };
    kr::test::expectProtocRoundTrips(cases);
}

// Whole documents with every part filled, read and written back as protoc has them: lists keep their
// order and duplicates, fields are written in number order.
TEST(Splat, DocumentsReadAsProtocWritesThem) {
    // Much of this would be lost by a writer that skips default, zero or empty values: float_12
    // set to its default 40, string_2 set to an empty string, bool_6 set to false, list entries
    // such as game_objects { }. A field that was set is written whatever its value. Repeats count
    // too: the dictionary key speed occurs twice, string_16 holds dup, dup, other, and v2f_33 has
    // the same point twice. The values 2147483647 and 4294967295 are the upper limits of int32 and
    // uint32.
    const kr::test::ProtocCase cases[] = {
        {"splat.LevelDocument",
         "string_1: \"level\" string_2: \"\" kind_3: KIND3_3 string_10: \"s10\" kind_11: KIND11_0 float_12: "
         "40 "
         "string_13: \"s13\" float_14: -1.5 float_15: 1e-30 "
         "view_state { v2f_1 { x: 1 y: 2 } float_2: 3 grid_properties { float_1: 1 colorf_2 { r: 0 g: 0 b: 0 "
         "a: 1 "
         "} bool_3: true float_4: 4 colorf_5 { r: 1 g: 1 b: 1 a: 0 } v2f_6 { x: 6 y: 6 } bool_7: true v2f_8 "
         "{ x: 8 "
         "y: 8 } v3f_9 { x: 9 y: 9 z: 9 } bool_10: true float_11: 2 } } "
         "objects_model { game_objects { string_1: \"hero\" int32_2: -7 dictionary_3 { values { key: "
         "\"speed\" "
         "value { float_value: 2.5 } } values { key: \"speed\" value { v2i_value { x: 1 y: -1 } } } } "
         "int32_4: 4 "
         "float_5: 5 bool_6: true v2f_10 { x: 10 y: 10 } float_11: 11 string_12: \"s12\" dictionary_13 { } "
         "bool_14: "
         "true bool_15: true behavior { string_1: \"b\" dictionary { } bool_3: true } rigid_body { string_1: "
         "\"r\" "
         "int32_2: 2 kind: KIND_2 v2f_11 { x: 0 y: -9.8 } float_12: 12 float_13: 13 float_14: 14 bool_15: "
         "true "
         "colliders { string_1: \"c\" int32_2: -1 float_3: 3 collision_filter { bool_1: true bool_7: false "
         "bool_16: false } v2f_15 { x: 1 y: 1 } float_16: 16 bool_17: true float_18: 18 float_19: 0.5 "
         "float_20: 20 "
         "material_instance { string_1: \"mi\" v3f_4 { x: 1 y: 2 z: 3 } material { string_1: \"m\" } mesh { "
         "string_2: \"mesh\" } texture { string_3: \"t\" } float_8: 8 string_9: \"s9\" } kind: KIND_3 "
         "float_31: 0 "
         "v2f_32 { x: 3 y: 2 } v2f_33 { x: 1 y: 2 } v2f_33 { x: 1 y: 2 } v2f_33 { x: 3 y: 4 } } } camera { "
         "v2f_1 { "
         "x: 1 y: 1 } v2f_2 { x: 2 y: 2 } float_3: 3 bool_11: true v2f_12 { x: 12 y: 12 } } } game_objects { "
         "} "
         "joints { string_1: \"j\" kind: KIND_0 string_3: \"a\" string_4: \"b\" bool_5: true bool_6: false "
         "float_7: 7 v2f_9 { x: 9 y: 9 } v2f_13 { x: 13 y: 13 } bool_15: true float_16: 16 float_17: 17 "
         "bool_18: "
         "true float_19: 19 float_20: 20 bool_21: true float_22: 22 float_23: 23 bool_24: true float_25: 25 "
         "float_26: 26 bool_27: true float_28: 28 float_29: 29 string_30: \"s30\" string_31: \"s31\" "
         "float_32: 32 "
         "v2f_33 { x: 33 y: 33 } v2f_34 { x: 34 y: 34 } float_35: 35 } int32_3: -1 int32_4: 2147483647 "
         "decorations { string_1: \"d\" string_2: \"e\" v3f_5 { x: 5 y: 5 z: 5 } v3f_6 { x: 6 y: 6 z: 6 } "
         "material_instance { } colorf_9 { r: 0.5 g: 0.5 b: 0.5 a: 0.5 } bool_10: true bool_11: true "
         "bool_12: "
         "false } } "
         "terrain_model { int32_1: 1 v2f_2 { x: 2 y: 2 } string_10: \"ints\" polygons_i { v2i_1 { x: 1 y: 2 "
         "} "
         "v2i_1 { x: 1 y: 2 } v2i_1 { x: 3 y: 4 } } polygons_i { } string_20: \"floats\" polygons_f { v2f_1 "
         "{ x: "
         "0.5 y: 0.25 } } indexed_mesh_35 { vertex_description: \"p3f\" index_count: 3 } indexed_mesh_38 { "
         "bounds_max { x: 1 y: 1 z: 1 } } } "
         "materials { string_1: \"m1\" string_2: \"m\" bool_3: false bool_4: true meshes { string_1: \"a\" "
         "string_2: \"b\" } meshes { } texture_mappings { string_1: \"tm\" textures { string_1: \"x\" "
         "string_2: "
         "\"y\" string_3: \"z\" } textures { } } float_10: 10 float_11: 11 float_12: 12 bool_13: true "
         "bool_14: "
         "true bool_15: true string_16: \"dup\" string_16: \"dup\" string_16: \"other\" string_17: \"\" "
         "float_18: "
         "18 string_19: \"s19\" } materials { string_1: \"m2\" } "
         "fog_options { int32_1: 1 float_2: 2 float_3: 3 float_4: 4 colorf_5 { r: 1 g: 0 b: 0 a: 1 } }",
         true},
        {"splat.Prefab",
         "string_1: \"p\" string_2: \"q\" game_objects { string_1: \"first\" } game_objects { string_1: "
         "\"second\" } joints { string_1: \"j\" } decorations { string_1: \"a\" } decorations { string_1: "
         "\"b\" } "
         "decorations { string_1: \"c\" }",
         true},
        {"splat.RemoteClientDocument",
         "bool_1: true document_backup { string_1: \"name\" bytes_2: \"\\000\\377\" string_3: \"v\" "
         "level_document "
         "{ string_1: \"l\" } mesh_mapping { string_1: \"mm\" string_4: \"s4\" v3f_5 { x: 1 y: 2 z: 3 } "
         "bone_infos "
         "{ string_1: \"spine\" colliders { kind: KIND_1 } colliders { kind: KIND_2 } } bone_infos { "
         "string_1: "
         "\"arm\" } joints { kind: KIND_5 } joints { } string_8: \"s8\" } }",
         true},
        {"splat.ReplayDocument",
         "string_1: \"a\" string_2: \"b\" uint32_3: 4294967295 input_event_records { uint32_1: 1 "
         "input_events { "
         "string_1: \"touch\" float_2: 0.5 v2f_3 { x: 1 y: 2 } v2f_4 { x: 3 y: 4 } bool_5: true int32_6: -1 "
         "v2f_7 "
         "{ x: 5 y: 6 } int32_8: 8 } input_events { } } input_event_records { uint32_1: 2 } uint32_5: 5 "
         "string_6: "
         "\"s6\" ui_event_records { uint32_1: 3 kinds: KIND_0 kinds: KIND_0 } ui_event_records { uint32_1: 4 "
         "} "
         "dictionary { values { key: \"k\" value { string_value: \"v\" } } } uint32_9: 9",
         true},
    };
    kr::test::expectProtocRoundTrips(cases);
}

// The byte examples of the format, exactly, beside what protoc writes for the same text.
TEST(Splat, WritesTheFormatsBytes) {
    const struct {
        // Relative to kPackage, which is put in front for both protocEncode and newMessage.
        const char* type;
        // The order of fields in the text does not carry over to the bytes: string_9 given before
        // string_2 still yields 120179, the record of field 2, first.
        const char* text;
        // Hex split into adjacent literals, which the language joins. A tag is number * 8 + wire
        // type: float field 12 gives 12 * 8 + 5 = 101, hex 65, followed by 40.0 as the
        // little-endian bytes 00002042. Field 30 as a varint gives 240, which itself takes two
        // varint bytes, f001. A negative int32 is sign-extended to 64 bits and so fills ten varint
        // bytes, whereas uint32 4294967295 fills five.
        const char* hex;
    } cases[] = {
        {"ReplayDocument", "string_1: \"a\" string_2: \"b\" uint32_3: 1",
         "0a0161120162"
         "1801"},
        {"ReplayDocument", "string_1: \"\" string_2: \"\" uint32_3: 4294967295",
         "0a001200"
         "18ffffffff0f"},
        {"ReplayDocument.UIEventRecord", "uint32_1: 5 kinds: KIND_0 kinds: KIND_0",
         "0805"
         "1000"
         "1000"},
        {"ReplayDocument.InputEvent", "int32_6: -1", "30ffffffffffffffffff01"},
        {"Collider", "int32_2: -1 kind: KIND_0",
         "10ffffffffffffffffff01"
         "f00100"},
        {"Joint", "kind: KIND_0", "1000"},
        {"CollisionFilter", "bool_7: false", "3800"},
        {"LevelDocument", "float_12: 40", "6500002042"},
        {"LevelDocument", "kind_11: KIND11_0", "5800"},
        {"ObjectsModel", "int32_3: -1", "18ffffffffffffffffff01"},
        // Field 35 before 38, each an empty mesh; a tag of field 16 or above takes two bytes.
        {"TerrainModel", "indexed_mesh_38 { } indexed_mesh_35 { }",
         "9a0200"
         "b20200"},
        {"GameObject", "camera { float_3: 2 }",
         "9a0205"
         "1d00000040"},
        {"MaterialInstance", "string_9: \"z\" string_2: \"y\"",
         "120179"
         "4a017a"},
        {"MeshMapping", "string_8: \"b\" string_1: \"a\"",
         "0a0161"
         "420162"},
        {"DocumentBackup", "mesh_mapping { } level_document { }",
         "5200"
         "5a00"},
        {"DocumentBackup", "bytes_2: \"\\000\\377\"", "120200ff"},
        {"Prefab",
         "string_1: \"p\" game_objects { } game_objects { } joints { } decorations { } decorations { } "
         "decorations { }",
         "0a0170"
         "52005200"
         "5a00"
         "620062006200"},
    };
    for (const auto& c : cases) {
        // The rows all fail from the same source lines, so this trace is what identifies the case
        // in the output.
        SCOPED_TRACE(std::string(c.type) + " { " + c.text + " }");
        const std::string bytes = fromHex(c.hex);
        // Compares the table with protoc before the engine is involved. A mistake in the hex
        // therefore shows up here, apart from any difference in the engine's own reading or
        // writing.
        EXPECT_EQ(kr::test::protocEncode(kPackage + c.type, c.text), bytes);
        const auto message = engine::serialization::newMessage(kPackage + c.type);
        // Ends the whole test on failure, remaining rows included, since a message that did not
        // parse has nothing useful to write back. The next line expects the input again byte for
        // byte, which works because the hex already has its fields in number order.
        ASSERT_TRUE(parse(*message, bytes));
        EXPECT_EQ(written(*message), bytes);
    }
}

// Reading keeps what the format defines and drops the rest: values outside an enum, records of numbers
// a message does not define, records of the wrong wire type.
TEST(Splat, ReadsOnlyWhatTheFormatDefines) {
    const struct {
        const char* type;
        // Some rows use forms that the engine reads but does not write. In 0805 1203000100 the 12
        // is field 2 as a length-delimited record, and its three bytes are the packed kinds 0, 1,
        // 0. The 1 is dropped, and the two zeros come back as 1000 1000, one tagged record per
        // value.
        const char* input;
        // False stands for two situations: bytes that break the wire format, such as a packed
        // length of 3 with two bytes left, and sound bytes after which a required field is still
        // unset, such as Collider with kind 5.
        bool parses;
        // What writing the parsed message must give; it is not looked at when parses is false.
        // Dropped input leaves no trace here: 5003 is RigidBody field 10 with value 3, above the
        // last kind 2, so nothing remains to be written.
        const char* written;
    } cases[] = {
        // Kinds in the packed form too; values other than 0 are dropped, the order kept across both forms.
        {"ReplayDocument.UIEventRecord",
         "0805"
         "1203000100",
         true,
         "0805"
         "1000"
         "1000"},
        {"ReplayDocument.UIEventRecord",
         "0801"
         "1002",
         true, "0801"},
        {"ReplayDocument.UIEventRecord",
         "0801"
         "1000"
         "12020700"
         "1001"
         "1000",
         true,
         "0801"
         "100010001000"},
        {"ReplayDocument.UIEventRecord",
         "0801"
         "1203"
         "0000",
         false, ""},  // ends inside the packed record
        {"ReplayDocument.UIEventRecord",
         "0801"
         "1201"
         "8001",
         false, ""},                        // a varint crosses its end
        {"Collider", "f00105", false, ""},  // 5 is no kind: kind stays unset
        {"Collider", "f00104", true, "f00104"},
        {"RigidBody", "5003", true, ""},
        {"LevelDocument", "1804", true, ""},
        {"LevelDocument", "5802", true, ""},
        {"LevelDocument",
         "1803"
         "1804",
         true, "1803"},  // a dropped value leaves the earlier one
        {"Material",
         "0a0161"
         "3801",
         true, "0a0161"},  // Material has no field 7
        {"Material",
         "0a0161"
         "1d00000000",
         true, "0a0161"},  // field 3 is a bool, not a fixed32
        {"Material.Mesh",
         "0a0161"
         "0a0162",
         true, "0a0162"},  // the later string wins
        // Two records of one message field: the second merges into the first.
        {"MaterialInstance",
         "2a06"
         "0a0161"
         "120178"
         "2a03"
         "0a0162",
         true,
         "2a06"
         "0a0162"
         "120178"},
        {"GameObject",
         "a20103"
         "0a0161"
         "a20102"
         "1801",
         true,
         "a20105"
         "0a0161"
         "1801"},
        // Strings are taken byte for byte, whether text or not.
        {"DocumentBackup",
         "0a02fffe"
         "1a03c328ff",
         true,
         "0a02fffe"
         "1a03c328ff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.input);
        const auto message = engine::serialization::newMessage(kPackage + c.type);
        EXPECT_EQ(parse(*message, fromHex(c.input)), c.parses);
        // Only a successful parse is written back. In the MaterialInstance row the two records of
        // field 5, 6 and 3 bytes long, become one of 6 bytes: string_1 is b from the second
        // record, while string_2 keeps x from the first, which the second does not mention.
        if (c.parses) {
            EXPECT_EQ(written(*message), fromHex(c.written));
        }
    }

    // The table shows only that f00105 fails. The generated class shows how: f001 is the tag of
    // field 30, value 5 lies above KIND_4 and is dropped, and the required kind then counts as
    // missing.
    splat::Collider collider;
    EXPECT_FALSE(parse(collider, fromHex("f00105")));
    EXPECT_FALSE(collider.has_kind());
    splat::ReplayDocument_UIEventRecord record;
    ASSERT_TRUE(parse(record, fromHex("0805"
                                      "1203000100")));
    EXPECT_EQ(record.uint32_1(), 5U);
    // Counts the entries that were kept, not those sent: of the packed 0, 1, 0 the two zeros
    // remain.
    EXPECT_EQ(record.kinds_size(), 2);
    splat::LevelDocument level;
    // 5802 is field 11 with value 2, outside the valid 0 to 1. Dropping it does not make the parse
    // fail, because the field is optional. The getter then gives the declared default KIND11_1,
    // neither the rejected number nor the zero value KIND11_0.
    ASSERT_TRUE(parse(level, fromHex("5802")));
    EXPECT_FALSE(level.has_kind_11());
    EXPECT_EQ(level.kind_11(), splat::LevelDocument::KIND11_1);
}

// Fields the format gives a default other than zero read it while unset, are not written, and read it
// again once cleared.
TEST(Splat, DefaultsAndClearing) {
    // Sets false first so that Clear has something to undo. Clear must bring back the declared
    // default true, not a zeroed bool, and must drop presence as well; the getter alone would not
    // reveal a field still marked as set.
    splat::Material material;
    material.set_bool_3(false);
    material.Clear();
    EXPECT_TRUE(material.bool_3() && material.bool_4());
    EXPECT_FALSE(material.has_bool_3());

    // Here the defaults must hold right after construction, with no Clear. Fields 8 and 13 are
    // neighbours of 7 and 14, so a default of true attached one number off would be noticed.
    splat::CollisionFilter filter;
    EXPECT_TRUE(filter.bool_7() && filter.bool_14() && filter.bool_15() && filter.bool_16());
    EXPECT_FALSE(filter.bool_1() || filter.bool_8() || filter.bool_13());

    // Field 19 is changed and then cleared, while field 31 is left alone; both must read 1, so the
    // default holds by either route.
    splat::Collider collider;
    collider.set_float_19(0.5F);
    collider.Clear();
    EXPECT_EQ(collider.float_19(), 1.0F);
    EXPECT_EQ(collider.float_31(), 1.0F);
    // The schema declares no default for this enum, so while unset it reads as its first value.
    // Joint's kind below does declare one, KIND_1.
    EXPECT_EQ(collider.kind(), splat::Collider::KIND_0);
    // The required kind is unset here, yet written expects the write to succeed with no bytes. The
    // required rule is enforced on reading, not on writing, so parse would reject this very
    // output.
    EXPECT_EQ(written(collider), "");

    // A Joint that was merely zero-filled would read KIND_0 and false, so both results depend on
    // the declared defaults.
    const splat::Joint joint;
    EXPECT_EQ(joint.kind(), splat::Joint::KIND_1);
    EXPECT_TRUE(joint.bool_6());

    splat::Decoration decoration;
    decoration.set_bool_12(false);
    decoration.Clear();
    EXPECT_TRUE(decoration.bool_12());
    // Presence, not value, decides what is written. Before Clear, bool_12 would have produced a
    // record for its false; afterwards it is unset and produces none.
    EXPECT_EQ(written(decoration), "");

    splat::GridProperties grid;
    grid.set_float_11(2.0F);
    grid.Clear();
    // Exact comparison works because no arithmetic is involved: the default and the literal are
    // the same float nearest to 0.4.
    EXPECT_EQ(grid.float_11(), 0.4F);
    EXPECT_FALSE(grid.has_float_11());

    // An unset part reads as its type's defaults, down the whole tree.
    splat::RemoteClientDocument remote;
    // Zero bytes make a valid RemoteClientDocument, since neither of its two fields is required.
    ASSERT_TRUE(parse(remote, ""));
    EXPECT_FALSE(remote.has_document_backup());
    // The getter of an unset message field returns a read-only default instance, not null, so the
    // chain can be followed without a presence check at each step. The checks below go on through
    // view_state and grid_properties to colorf, whose r reads 1 by default.
    const splat::LevelDocument& level = remote.document_backup().level_document();
    EXPECT_EQ(level.kind_11(), splat::LevelDocument::KIND11_1);
    EXPECT_EQ(level.float_12(), 40.0F);
    EXPECT_EQ(level.view_state().grid_properties().float_11(), 0.4F);
    EXPECT_EQ(level.view_state().grid_properties().colorf_2().r(), 1.0F);

    // Setting a field of an unset part creates the part.
    splat::GameObject object;
    EXPECT_FALSE(object.has_camera());
    EXPECT_EQ(object.camera().v2f_12().x(), 0.0F);
    // The camera() call above is a pure read that yields defaults. It is mutable_camera() that
    // makes the part present, even before set_float_3 stores a value, so calling it just to look
    // would change the output: an untouched camera would then be written as an empty record.
    object.mutable_camera()->set_float_3(2.0F);
    EXPECT_TRUE(object.has_camera());
}

}  // namespace
