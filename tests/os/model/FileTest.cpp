#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/model/File.h"
#include "os/model/FileContainer.h"
#include "tests/support/ModelFiles.h"

namespace {

namespace pb = kr::test::modelpb;
using os::model::File;

// A file with something in every list: a texture, a material with a map, two meshes (one rigid, one
// deformable), two bones, a model, an animation with a text track and a vector track.
pb::ModelFile fullFile() {
    pb::ModelFile file = kr::test::chainModelFile({"hip", "knee"});
    file.set_source_file_name("full.gltf");
    pb::Texture* texture = file.add_textures();
    texture->set_file_name("wood.png");
    texture->set_image("picture bytes");
    pb::Material* paint = file.add_materials();
    paint->set_name("paint");
    pb::Material::Map* map = paint->add_maps();
    map->set_usage("Diffuse Color");
    map->set_material(1);
    pb::Material* wood = file.add_materials();
    wood->set_name("wood");
    wood->set_texture(0);
    pb::ExtendedData::Member* member = wood->mutable_extended_data()->add_members();
    member->set_name("File Name");
    member->set_string_value("wood.png");
    pb::Mesh* rigid = kr::test::addMesh(file, "rigid", 3, {"hip"});
    rigid->add_material_bindings(0);
    rigid->mutable_triangle_groups(0)->set_material(0);
    kr::test::addMesh(file, "soft", 6, {"hip", "knee"});
    file.mutable_models(0)->add_meshes(0);
    file.mutable_models(0)->add_meshes(1);
    pb::TrackGroup* group = file.mutable_track_groups(0);
    pb::TextTrack* events = group->add_text_tracks();
    events->set_name("events");
    pb::TextTrack::Entry* entry = events->add_entries();
    entry->set_time(0.5f);
    entry->set_text("step");
    pb::VectorTrack* visibility = group->add_vector_tracks();
    visibility->set_name("knee_visibility");
    *visibility->mutable_curve() = kr::test::makeCurve({0, 1}, {1, 0}, 1);
    return file;
}

TEST(FileTest, ReadsEveryRecordWithItsLinks) {
    for (const auto encoding : {os::model::FileEncoding::Plain, os::model::FileEncoding::Deflated}) {
        const std::string bytes = kr::test::encodeModelFile(fullFile(), encoding);
        std::string error;
        const auto file = File::read(bytes.data(), bytes.size(), &error);
        ASSERT_NE(file, nullptr) << error;
        const os::model::FileInfo& info = file->info();
        EXPECT_EQ(info.source_file_name, "full.gltf");
        ASSERT_EQ(info.materials.size(), 2u);
        EXPECT_EQ(info.materials[0].maps[0].usage, "Diffuse Color");
        EXPECT_EQ(info.materials[0].maps[0].material, &info.materials[1]);
        EXPECT_EQ(info.materials[1].texture, &info.textures[0]);
        EXPECT_EQ(info.materials[1].extended_data.convertString("File Name"), "wood.png");
        EXPECT_EQ(info.materials[1].extended_data.convertString("Missing"), std::nullopt);
        const os::model::Model& model = info.models[0];
        EXPECT_EQ(model.skeleton, &info.skeletons[0]);
        ASSERT_EQ(model.meshes.size(), 2u);
        EXPECT_TRUE(model.meshes[0]->isRigid());
        EXPECT_FALSE(model.meshes[1]->isRigid());
        EXPECT_EQ(model.meshes[0]->material_bindings[0], &info.materials[0]);
        EXPECT_EQ(model.meshes[1]->vertexCount(), 6);
        EXPECT_EQ(model.meshes[1]->indexCount(), 6);
        EXPECT_EQ(model.meshes[1]->triangleGroupCount(), 1);
        EXPECT_EQ(info.skeletons[0].bones[1].parent, 0);
        EXPECT_EQ(info.skeletons[0].findBone("knee"), 1);
        EXPECT_EQ(info.skeletons[0].findBone("Knee"), std::nullopt);
        // Without an inverse world matrix in the file, the rest pose gives it: the knee sits one up.
        EXPECT_FLOAT_EQ(info.skeletons[0].bones[1].inverse_world[13], -1);
        const os::model::Animation& animation = info.animations[0];
        EXPECT_EQ(animation.findTrackGroupForModel("m"), 0);
        EXPECT_EQ(animation.findTrackGroupForModel("other"), std::nullopt);
        EXPECT_EQ(animation.track_groups[0]->text_tracks[0].entries[0].text, "step");
        EXPECT_EQ(animation.track_groups[0]->vector_tracks[0].value_curve.dimension, 1);
    }
}

// Every way a file can name something it does not hold, and a few ways its bytes can be wrong: each
// is refused with a reason that says where.
TEST(FileTest, RefusesWhatDoesNotFit) {
    struct Case {
        std::string name;
        std::function<void(pb::ModelFile&)> change;
        std::string reason;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"bone parent after it",
         [](pb::ModelFile& f) { f.mutable_skeletons(0)->mutable_bones(0)->set_parent(1); },
         "bone 0 ('hip') names parent 1"},
        {"bone its own parent",
         [](pb::ModelFile& f) { f.mutable_skeletons(0)->mutable_bones(1)->set_parent(1); }, "names parent 1"},
        {"short inverse world",
         [](pb::ModelFile& f) { f.mutable_skeletons(0)->mutable_bones(0)->add_inverse_world(1); },
         "inverse world matrix of 1 values"},
        {"zero orientation",
         [](pb::ModelFile& f) {
             pb::Transform* t = f.mutable_skeletons(0)->mutable_bones(0)->mutable_local_transform();
             for (int i = 0; i < 4; ++i) {
                 t->add_orientation(0);
             }
         },
         "orientation of length 0"},
        {"position not finite",
         [nan](pb::ModelFile& f) {
             f.mutable_skeletons(0)->mutable_bones(0)->mutable_local_transform()->set_position(1, nan);
         },
         "not finite"},
        {"map names a missing material",
         [](pb::ModelFile& f) { f.mutable_materials(0)->mutable_maps(0)->set_material(2); },
         "material 0 ('paint'): a map names material 2 of 2"},
        {"material names a missing texture", [](pb::ModelFile& f) { f.mutable_materials(1)->set_texture(1); },
         "names texture 1 of 1"},
        {"index past the vertices", [](pb::ModelFile& f) { f.mutable_meshes(0)->set_indices(2, 3); },
         "mesh 0 ('rigid'): index 2 names vertex 3 of 3"},
        {"positions short", [](pb::ModelFile& f) { f.mutable_meshes(0)->set_vertex_count(4); },
         "9 position values for 4 vertices"},
        {"huge vertex count", [](pb::ModelFile& f) { f.mutable_meshes(0)->set_vertex_count(0xFFFFFFFFu); },
         "position values"},
        {"normals short", [](pb::ModelFile& f) { f.mutable_meshes(0)->add_normals(0); },
         "1 normal values for 3 vertices"},
        {"bone index past the bindings",
         [](pb::ModelFile& f) { f.mutable_meshes(1)->set_bone_indices(3, 2); }, "names bone binding 2 of 2"},
        {"weights short", [](pb::ModelFile& f) { f.mutable_meshes(1)->mutable_bone_weights()->RemoveLast(); },
         "12 bone indices and 11 weights"},
        {"too many influences", [](pb::ModelFile& f) { f.mutable_meshes(1)->set_influences(9); },
         "9 influences"},
        {"half a triangle", [](pb::ModelFile& f) { f.mutable_meshes(0)->add_indices(0); },
         "no whole triangles"},
        {"group past the triangles",
         [](pb::ModelFile& f) { f.mutable_meshes(0)->mutable_triangle_groups(0)->set_first_triangle(1); },
         "runs past the 1 triangles"},
        {"group names a missing binding",
         [](pb::ModelFile& f) { f.mutable_meshes(0)->mutable_triangle_groups(0)->set_material(1); },
         "names material binding 1"},
        {"mesh bound to a missing material",
         [](pb::ModelFile& f) { f.mutable_meshes(0)->set_material_bindings(0, 5); },
         "is bound to material 5 of 2"},
        {"model names a missing skeleton", [](pb::ModelFile& f) { f.mutable_models(0)->set_skeleton(1); },
         "model 0 ('m') names skeleton 1 of 1"},
        {"model names a missing mesh", [](pb::ModelFile& f) { f.mutable_models(0)->add_meshes(2); },
         "names mesh 2 of 2"},
        {"curve short of controls",
         [](pb::ModelFile& f) {
             f.mutable_track_groups(0)
                 ->mutable_transform_tracks(0)
                 ->mutable_position()
                 ->mutable_controls()
                 ->RemoveLast();
         },
         "5 controls for 2 knots of dimension 3"},
        {"curve of the wrong dimension",
         [](pb::ModelFile& f) {
             f.mutable_track_groups(0)->mutable_transform_tracks(0)->mutable_position()->set_dimension(4);
         },
         "dimension 4 where 3 belongs"},
        {"knots backwards",
         [](pb::ModelFile& f) {
             f.mutable_track_groups(0)->mutable_transform_tracks(0)->mutable_position()->set_knots(1, -1);
         },
         "knot 1 comes before"},
        {"vector track without a width",
         [](pb::ModelFile& f) {
             f.mutable_track_groups(0)->mutable_vector_tracks(0)->mutable_curve()->set_dimension(0);
         },
         "curve of dimension 0"},
        {"events out of order",
         [](pb::ModelFile& f) {
             pb::TextTrack::Entry* early = f.mutable_track_groups(0)->mutable_text_tracks(0)->add_entries();
             early->set_time(0.25f);
         },
         "entry 1 is out of time order"},
        {"animation names a missing group",
         [](pb::ModelFile& f) { f.mutable_animations(0)->add_track_groups(1); },
         "animation 0 ('a') names track group 1 of 1"},
        {"negative duration", [](pb::ModelFile& f) { f.mutable_animations(0)->set_duration(-1); }, "lasts"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        pb::ModelFile message = fullFile();
        test.change(message);
        const std::string bytes = kr::test::encodeModelFile(message);
        std::string error;
        EXPECT_EQ(File::read(bytes.data(), bytes.size(), &error), nullptr);
        EXPECT_NE(error.find(test.reason), std::string::npos) << error;
    }
}

TEST(FileTest, RefusesBytesThatAreNoModelFile) {
    const std::string good = kr::test::encodeModelFile(fullFile());
    const std::string deflated = kr::test::encodeModelFile(fullFile(), os::model::FileEncoding::Deflated);
    const auto withByte = [](std::string bytes, std::size_t at, char value) {
        bytes[at] = value;
        return bytes;
    };
    // Announces fewer bytes than the stream inflates to.
    std::string inflatesLonger = deflated;
    inflatesLonger[8] = static_cast<char>(static_cast<unsigned char>(inflatesLonger[8]) - 1);
    std::string trailing = deflated + "x";
    struct Case {
        std::string name;
        std::string bytes;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"empty", "", "not a model file"},
        {"header only", good.substr(0, 11), "not a model file"},
        {"other magic", withByte(good, 0, 'X'), "not a model file"},
        {"other version", withByte(good, 4, 2), "format version 2"},
        {"other encoding", withByte(good, 5, 7), "encoding 7"},
        {"cut short", good.substr(0, good.size() - 1), "where the header says"},
        {"over the limit", withByte(withByte(good, 11, 0x10), 10, 0), "exceeds the limit"},
        {"inflates longer", inflatesLonger, "does not inflate"},
        {"bytes after the stream", trailing, "does not inflate"},
        {"stream broken", withByte(deflated, 14, 0), "does not inflate"},
        {"message broken", withByte(good, 12, static_cast<char>(0xFF)), "not a whole model file"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string error;
        EXPECT_EQ(File::read(test.bytes.data(), test.bytes.size(), &error), nullptr);
        EXPECT_NE(error.find(test.reason), std::string::npos) << error;
    }
    EXPECT_EQ(File::read(nullptr, 0), nullptr);
}

TEST(FileTest, FreedSectionsLeaveTheRecords) {
    const std::string bytes = kr::test::encodeModelFile(fullFile());
    const auto file = File::read(bytes.data(), bytes.size());
    ASSERT_NE(file, nullptr);
    const os::model::Mesh& rigid = *file->info().models[0].meshes[0];
    const os::model::Mesh& soft = *file->info().models[0].meshes[1];
    const os::model::VertexLayout layout = {
        {os::model::MemberType::Real32, os::model::kPositionMember, 3, 0}};
    std::vector<std::uint8_t> buffer(1024);
    const auto copies = [&](const os::model::Mesh& mesh) {
        return std::make_pair(mesh.copyVertices(layout, 12, buffer.data(), buffer.size()),
                              mesh.copyIndices(4, buffer.data(), buffer.size()));
    };
    file->freeSection(0);
    file->freeSection(9);
    EXPECT_EQ(copies(rigid), std::make_pair(true, true));
    file->freeSection(1);
    EXPECT_EQ(copies(rigid), std::make_pair(false, true));
    EXPECT_EQ(copies(soft), std::make_pair(true, true));
    file->freeSection(4);
    EXPECT_EQ(copies(soft), std::make_pair(true, false));
    file->freeSection(2);
    file->freeSection(3);
    EXPECT_EQ(copies(rigid), std::make_pair(false, false));
    EXPECT_EQ(copies(soft), std::make_pair(false, false));
    EXPECT_EQ(rigid.vertexCount(), 3);
    EXPECT_EQ(soft.indexCount(), 6);
    EXPECT_FALSE(file->info().textures[0].image.empty());
    file->freeSection(5);
    EXPECT_TRUE(file->info().textures[0].image.empty());
    EXPECT_EQ(file->info().textures[0].file_name, "wood.png");
    EXPECT_TRUE(file->isSectionFreed(5));
    EXPECT_FALSE(file->isSectionFreed(0));
}

}  // namespace
