/*
 * Builds small model messages and turns them into file bytes. chainModelFile() gives a message
 * with one skeleton, model and animation, addModelMesh() hangs meshes on that model, and
 * encodeModelFile() serialises the result. Parts of a message refer to each other by their index
 * in the file's lists, so the order in which they are added matters.
 */
#include "tests/support/ModelFiles.h"

#include <gtest/gtest.h>

namespace kr::test {

std::string encodeModelFile(const modelpb::ModelFile& file, os::model::FileEncoding encoding) {
    std::string message;
    // Partial serialisation skips the check for required fields, so a message left incomplete can
    // still be encoded.
    EXPECT_TRUE(file.SerializePartialToString(&message));
    std::string bytes;
    EXPECT_TRUE(os::model::encodeFile(message, encoding, bytes));
    return bytes;
}

// The lengths are taken as given: 2 knots of dimension 3 go with 6 controls, all of the first
// key's before the second's.
modelpb::Curve makeCurve(const std::vector<float>& knots, const std::vector<float>& controls, int dimension,
                         modelpb::Curve::Interpolation interpolation) {
    modelpb::Curve curve;
    curve.set_interpolation(interpolation);
    curve.set_dimension(static_cast<std::uint32_t>(dimension));
    for (const float knot : knots) {
        curve.add_knots(knot);
    }
    for (const float control : controls) {
        curve.add_controls(control);
    }
    return curve;
}

modelpb::ModelFile chainModelFile(const std::vector<std::string>& bones, float duration) {
    modelpb::ModelFile file;
    modelpb::Skeleton* skeleton = file.add_skeletons();
    skeleton->set_name("m");
    for (std::size_t b = 0; b < bones.size(); ++b) {
        modelpb::Bone* bone = skeleton->add_bones();
        bone->set_name(bones[b]);
        // The first bone gets -1, which marks it as the root; the third gets 1, the index of the
        // second.
        bone->set_parent(static_cast<int>(b) - 1);
        modelpb::Transform* rest = bone->mutable_local_transform();
        rest->add_position(0);
        // Positions are relative to the parent, so the last bone of a chain of three stands at
        // height 2.
        rest->add_position(b == 0 ? 0.0f : 1.0f);
        rest->add_position(0);
    }
    modelpb::Model* model = file.add_models();
    model->set_name("m");
    model->set_skeleton(0);
    modelpb::TrackGroup* group = file.add_track_groups();
    group->set_name("m");
    // Without bones there is no name to track, and the track group stays empty.
    if (!bones.empty()) {
        // Two keys of three floats: for a duration of 2, (0, 0, 0) at time 0 and (2, 0, 0) at time
        // 2, so x is 0.5 at time 0.5.
        modelpb::TransformTrack* track = group->add_transform_tracks();
        track->set_name(bones[0]);
        *track->mutable_position() = makeCurve({0, duration}, {0, 0, 0, duration, 0, 0}, 3);
    }
    modelpb::Animation* animation = file.add_animations();
    animation->set_name("a");
    animation->set_duration(duration);
    animation->add_track_groups(0);
    return file;
}

modelpb::Mesh* addMesh(modelpb::ModelFile& file, std::string_view name, int vertices,
                       const std::vector<std::string>& boneBindings) {
    modelpb::Mesh* mesh = file.add_meshes();
    mesh->set_name(std::string(name));
    mesh->set_vertex_count(static_cast<std::uint32_t>(vertices));
    for (int v = 0; v < vertices; ++v) {
        mesh->add_positions(static_cast<float>(v));
        // y alternates between 0 and 1 so that the triangles have an area: the first is (0, 0),
        // (1, 1), (2, 0).
        mesh->add_positions(static_cast<float>(v % 2));
        mesh->add_positions(0);
    }
    // Integer division drops the remainder: 8 vertices give 6 indices and 2 triangles, and the
    // last 2 vertices are left unindexed.
    const int whole = vertices / 3 * 3;
    for (int i = 0; i < whole; ++i) {
        mesh->add_indices(static_cast<std::uint32_t>(i));
    }
    modelpb::Mesh::TriangleGroup* group = mesh->add_triangle_groups();
    group->set_triangle_count(static_cast<std::uint32_t>(whole / 3));
    for (const std::string& bone : boneBindings) {
        mesh->add_bone_bindings()->set_bone_name(bone);
    }
    // With several bindings each vertex takes 0.75 of the first and 0.25 of the second; further
    // bindings are listed but carry no weight. With one or none, no weights are written.
    if (boneBindings.size() > 1) {
        mesh->set_influences(2);
        for (int v = 0; v < vertices; ++v) {
            mesh->add_bone_indices(0);
            mesh->add_bone_indices(1);
            mesh->add_bone_weights(0.75f);
            mesh->add_bone_weights(0.25f);
        }
    }
    return mesh;
}

modelpb::Mesh* addModelMesh(modelpb::ModelFile& file, std::string_view name, int vertices,
                            const std::vector<std::string>& boneBindings) {
    modelpb::Mesh* mesh = addMesh(file, name, vertices, boneBindings);
    // The new mesh is the last in the list, hence size - 1. The file must already hold a model.
    file.mutable_models(0)->add_meshes(file.meshes_size() - 1);
    return mesh;
}

}  // namespace kr::test
