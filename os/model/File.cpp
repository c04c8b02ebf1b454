#include "os/model/File.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/model.pb.h"
#include "os/model/FileContainer.h"

namespace os::model {

namespace {

namespace pb = engine::serialization::protobuf::model;

constexpr int kMaxInfluences = 8;
constexpr int kMaxVectorDimension = 64;

template <class Values>
bool allFinite(const Values& values) {
    for (const float value : values) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

bool normalizeQuaternion(float* q) {
    const double length = std::sqrt(static_cast<double>(q[0]) * q[0] + static_cast<double>(q[1]) * q[1] +
                                    static_cast<double>(q[2]) * q[2] + static_cast<double>(q[3]) * q[3]);
    if (!(length > 1e-12) || !std::isfinite(length)) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        q[i] = static_cast<float>(q[i] / length);
    }
    return true;
}

// Converts a ModelFile message into the kit's records, refusing it at the first thing that does not
// fit; `error` then names the record and what is wrong with it.
class Reader {
public:
    explicit Reader(FileInfo& info) : m_info(info) {}

    bool read(const pb::ModelFile& file);

    std::string error;

private:
    bool fail(std::string what) {
        error = std::move(what);
        return false;
    }
    static std::string name(std::string_view kind, int index, const std::string& named) {
        return std::string(kind) + " " + std::to_string(index) + " ('" + named + "')";
    }

    static void readExtendedData(const pb::ExtendedData& message, ExtendedData& out);
    bool readTransform(const pb::Transform& message, Transform& out, const std::string& where);
    bool readCurve(const pb::Curve& message, int dimension, bool orientation, Curve& out,
                   const std::string& where);
    bool readMaterials(const pb::ModelFile& file);
    bool readSkeleton(const pb::Skeleton& message, Skeleton& out, int index);
    bool readMesh(const pb::Mesh& message, Mesh& out, int index);
    bool readTrackGroup(const pb::TrackGroup& message, TrackGroup& out, int index);

    FileInfo& m_info;
};

void Reader::readExtendedData(const pb::ExtendedData& message, ExtendedData& out) {
    out.members.clear();
    out.members.reserve(static_cast<std::size_t>(message.members_size()));
    for (const pb::ExtendedData::Member& member : message.members()) {
        DataMember converted;
        converted.name = member.name();
        switch (member.value_case()) {
            case pb::ExtendedData::Member::kIntegerValue:
                converted.type = DataType::Integer;
                converted.integer_value = member.integer_value();
                break;
            case pb::ExtendedData::Member::kRealValue:
                converted.type = DataType::Real;
                converted.real_value = member.real_value();
                break;
            default:
                converted.type = DataType::String;
                converted.string_value = member.string_value();
                break;
        }
        out.members.push_back(std::move(converted));
    }
}

bool Reader::readTransform(const pb::Transform& message, Transform& out, const std::string& where) {
    out.setIdentity();
    if (message.position_size() != 0 && message.position_size() != 3) {
        return fail(where + ": a position of " + std::to_string(message.position_size()) + " values");
    }
    if (message.orientation_size() != 0 && message.orientation_size() != 4) {
        return fail(where + ": an orientation of " + std::to_string(message.orientation_size()) + " values");
    }
    if (message.scale_shear_size() != 0 && message.scale_shear_size() != 9) {
        return fail(where + ": a scale-shear of " + std::to_string(message.scale_shear_size()) + " values");
    }
    if (!allFinite(message.position()) || !allFinite(message.orientation()) ||
        !allFinite(message.scale_shear())) {
        return fail(where + ": a transform value that is not finite");
    }
    if (message.position_size() == 3) {
        std::copy(message.position().begin(), message.position().end(), out.position.begin());
        out.flags |= Transform::HasPosition;
    }
    if (message.orientation_size() == 4) {
        std::copy(message.orientation().begin(), message.orientation().end(), out.orientation.begin());
        if (!normalizeQuaternion(out.orientation.data())) {
            return fail(where + ": an orientation of length 0");
        }
        out.flags |= Transform::HasOrientation;
    }
    if (message.scale_shear_size() == 9) {
        std::copy(message.scale_shear().begin(), message.scale_shear().end(), out.scale_shear.begin());
        out.flags |= Transform::HasScaleShear;
    }
    return true;
}

bool Reader::readCurve(const pb::Curve& message, int dimension, bool orientation, Curve& out,
                       const std::string& where) {
    out = Curve{};
    if (message.knots_size() == 0) {
        if (message.controls_size() != 0) {
            return fail(where + ": controls without knots");
        }
        return true;
    }
    if (dimension == 0) {
        if (message.dimension() < 1 || message.dimension() > kMaxVectorDimension) {
            return fail(where + ": a curve of dimension " + std::to_string(message.dimension()));
        }
        dimension = static_cast<int>(message.dimension());
    } else if (message.has_dimension() && message.dimension() != static_cast<std::uint32_t>(dimension)) {
        return fail(where + ": a curve of dimension " + std::to_string(message.dimension()) + " where " +
                    std::to_string(dimension) + " belongs");
    }
    switch (message.interpolation()) {
        case pb::Curve::STEP:
            out.interpolation = Curve::Interpolation::Step;
            break;
        case pb::Curve::CUBIC:
            out.interpolation = Curve::Interpolation::Cubic;
            break;
        default:
            out.interpolation = Curve::Interpolation::Linear;
            break;
    }
    out.dimension = dimension;
    const auto expected =
        static_cast<std::uint64_t>(message.knots_size()) * static_cast<std::uint64_t>(out.controlsPerKnot());
    if (static_cast<std::uint64_t>(message.controls_size()) != expected) {
        return fail(where + ": " + std::to_string(message.controls_size()) + " controls for " +
                    std::to_string(message.knots_size()) + " knots of dimension " +
                    std::to_string(dimension));
    }
    if (!allFinite(message.knots()) || !allFinite(message.controls())) {
        return fail(where + ": a curve value that is not finite");
    }
    for (int i = 1; i < message.knots_size(); ++i) {
        if (message.knots(i) < message.knots(i - 1)) {
            return fail(where + ": knot " + std::to_string(i) + " comes before the one ahead of it");
        }
    }
    out.knots.assign(message.knots().begin(), message.knots().end());
    out.controls.assign(message.controls().begin(), message.controls().end());
    if (orientation && out.interpolation != Curve::Interpolation::Cubic) {
        for (std::size_t k = 0; k < out.knots.size(); ++k) {
            if (!normalizeQuaternion(out.controls.data() + k * 4)) {
                return fail(where + ": an orientation key of length 0");
            }
        }
    }
    return true;
}

bool Reader::readMaterials(const pb::ModelFile& file) {
    const int materials = file.materials_size();
    const int textures = file.textures_size();
    m_info.materials.resize(static_cast<std::size_t>(materials));
    for (int m = 0; m < materials; ++m) {
        const pb::Material& message = file.materials(m);
        Material& material = m_info.materials[static_cast<std::size_t>(m)];
        material.name = message.name();
        const std::string where = name("material", m, material.name);
        if (message.texture() < -1 || message.texture() >= textures) {
            return fail(where + " names texture " + std::to_string(message.texture()) + " of " +
                        std::to_string(textures));
        }
        material.texture =
            message.texture() >= 0 ? &m_info.textures[static_cast<std::size_t>(message.texture())] : nullptr;
        for (const pb::Material::Map& map : message.maps()) {
            if (map.material() < 0 || map.material() >= materials) {
                return fail(where + ": a map names material " + std::to_string(map.material()) + " of " +
                            std::to_string(materials));
            }
            material.maps.push_back(
                {map.usage(), &m_info.materials[static_cast<std::size_t>(map.material())]});
        }
        readExtendedData(message.extended_data(), material.extended_data);
    }
    return true;
}

bool Reader::readSkeleton(const pb::Skeleton& message, Skeleton& out, int index) {
    out.name = message.name();
    const std::string where = name("skeleton", index, out.name);
    out.bones.resize(static_cast<std::size_t>(message.bones_size()));
    std::vector<Matrix4x4> rest(out.bones.size());
    for (int b = 0; b < message.bones_size(); ++b) {
        const pb::Bone& source = message.bones(b);
        Bone& bone = out.bones[static_cast<std::size_t>(b)];
        bone.name = source.name();
        const std::string boneWhere = where + ", " + name("bone", b, bone.name);
        // A parent before its child keeps the tree free of cycles and lets poses be built in order.
        if (source.parent() < -1 || source.parent() >= b) {
            return fail(boneWhere + " names parent " + std::to_string(source.parent()));
        }
        bone.parent = source.parent();
        if (!readTransform(source.local_transform(), bone.local_transform, boneWhere)) {
            return false;
        }
        const Matrix4x4 local = bone.local_transform.toMatrix();
        rest[static_cast<std::size_t>(b)] =
            bone.parent >= 0 ? multiply(local, rest[static_cast<std::size_t>(bone.parent)]) : local;
        if (source.inverse_world_size() == 16) {
            if (!allFinite(source.inverse_world())) {
                return fail(boneWhere + ": an inverse world matrix that is not finite");
            }
            std::copy(source.inverse_world().begin(), source.inverse_world().end(),
                      bone.inverse_world.begin());
        } else if (source.inverse_world_size() == 0) {
            bone.inverse_world = invertAffine(rest[static_cast<std::size_t>(b)]);
        } else {
            return fail(boneWhere + ": an inverse world matrix of " +
                        std::to_string(source.inverse_world_size()) + " values");
        }
        readExtendedData(source.extended_data(), bone.extended_data);
    }
    return true;
}

bool Reader::readMesh(const pb::Mesh& message, Mesh& out, int index) {
    out.name = message.name();
    const std::string where = name("mesh", index, out.name);
    const std::uint64_t vertices = message.vertex_count();
    // Every vertex has a position, so the count cannot exceed what the message holds.
    if (static_cast<std::uint64_t>(message.positions_size()) != vertices * 3) {
        return fail(where + ": " + std::to_string(message.positions_size()) + " position values for " +
                    std::to_string(vertices) + " vertices");
    }
    const auto checkWidth = [&](int size, std::uint64_t width, const char* what) {
        if (size != 0 && static_cast<std::uint64_t>(size) != vertices * width) {
            return fail(where + ": " + std::to_string(size) + " " + what + " values for " +
                        std::to_string(vertices) + " vertices");
        }
        return true;
    };
    if (!checkWidth(message.normals_size(), 3, "normal") || !checkWidth(message.colors_size(), 4, "colour") ||
        !checkWidth(message.uv0_size(), 2, "texture coordinate") ||
        !checkWidth(message.uv1_size(), 2, "texture coordinate")) {
        return false;
    }
    if (!allFinite(message.positions()) || !allFinite(message.normals()) || !allFinite(message.uv0()) ||
        !allFinite(message.uv1()) || !allFinite(message.colors()) || !allFinite(message.bone_weights())) {
        return fail(where + ": a vertex value that is not finite");
    }
    if (message.influences() > static_cast<std::uint32_t>(kMaxInfluences)) {
        return fail(where + ": " + std::to_string(message.influences()) + " influences a vertex");
    }
    const std::uint64_t influences = message.influences();
    if (static_cast<std::uint64_t>(message.bone_indices_size()) != vertices * influences ||
        static_cast<std::uint64_t>(message.bone_weights_size()) != vertices * influences) {
        return fail(where + ": " + std::to_string(message.bone_indices_size()) + " bone indices and " +
                    std::to_string(message.bone_weights_size()) + " weights for " + std::to_string(vertices) +
                    " vertices of " + std::to_string(influences) + " influences");
    }
    const auto bindings = static_cast<std::uint32_t>(message.bone_bindings_size());
    for (int i = 0; i < message.bone_indices_size(); ++i) {
        if (message.bone_indices(i) >= bindings) {
            return fail(where + ": a vertex names bone binding " + std::to_string(message.bone_indices(i)) +
                        " of " + std::to_string(bindings));
        }
    }
    if (message.indices_size() % 3 != 0) {
        return fail(where + ": " + std::to_string(message.indices_size()) +
                    " indices are no whole triangles");
    }
    for (int i = 0; i < message.indices_size(); ++i) {
        if (message.indices(i) >= vertices) {
            return fail(where + ": index " + std::to_string(i) + " names vertex " +
                        std::to_string(message.indices(i)) + " of " + std::to_string(vertices));
        }
    }
    const int materials = static_cast<int>(m_info.materials.size());
    for (const std::int32_t material : message.material_bindings()) {
        if (material < 0 || material >= materials) {
            return fail(where + " is bound to material " + std::to_string(material) + " of " +
                        std::to_string(materials));
        }
        out.material_bindings.push_back(&m_info.materials[static_cast<std::size_t>(material)]);
    }
    const std::uint64_t triangles = static_cast<std::uint64_t>(message.indices_size()) / 3;
    for (const pb::Mesh::TriangleGroup& group : message.triangle_groups()) {
        if (group.material() < -1 || group.material() >= message.material_bindings_size()) {
            return fail(where + ": a triangle group names material binding " +
                        std::to_string(group.material()));
        }
        if (static_cast<std::uint64_t>(group.first_triangle()) + group.triangle_count() > triangles) {
            return fail(where + ": a triangle group runs past the " + std::to_string(triangles) +
                        " triangles");
        }
        out.triangle_groups.push_back({group.material(), group.first_triangle(), group.triangle_count()});
    }
    for (const pb::Mesh::BoneBinding& binding : message.bone_bindings()) {
        out.bone_bindings.push_back({binding.bone_name()});
    }
    out.vertex_count = static_cast<int>(vertices);
    out.index_count = message.indices_size();
    Mesh::VertexData& data = out.vertices;
    data.positions.assign(message.positions().begin(), message.positions().end());
    data.normals.assign(message.normals().begin(), message.normals().end());
    data.colors.assign(message.colors().begin(), message.colors().end());
    data.uv0.assign(message.uv0().begin(), message.uv0().end());
    data.uv1.assign(message.uv1().begin(), message.uv1().end());
    data.influences = static_cast<int>(influences);
    data.bone_indices.assign(message.bone_indices().begin(), message.bone_indices().end());
    data.bone_weights.assign(message.bone_weights().begin(), message.bone_weights().end());
    out.indices.assign(message.indices().begin(), message.indices().end());
    readExtendedData(message.extended_data(), out.extended_data);
    return true;
}

bool Reader::readTrackGroup(const pb::TrackGroup& message, TrackGroup& out, int index) {
    out.name = message.name();
    const std::string where = name("track group", index, out.name);
    for (int t = 0; t < message.transform_tracks_size(); ++t) {
        const pb::TransformTrack& source = message.transform_tracks(t);
        TransformTrack track;
        track.name = source.name();
        const std::string trackWhere = where + ", " + name("transform track", t, track.name);
        if (!readCurve(source.position(), 3, false, track.position, trackWhere) ||
            !readCurve(source.orientation(), 4, true, track.orientation, trackWhere) ||
            !readCurve(source.scale_shear(), 9, false, track.scale_shear, trackWhere)) {
            return false;
        }
        out.transform_tracks.push_back(std::move(track));
    }
    for (int t = 0; t < message.vector_tracks_size(); ++t) {
        const pb::VectorTrack& source = message.vector_tracks(t);
        VectorTrack track;
        track.name = source.name();
        if (!readCurve(source.curve(), 0, false, track.value_curve,
                       where + ", " + name("vector track", t, track.name))) {
            return false;
        }
        out.vector_tracks.push_back(std::move(track));
    }
    for (int t = 0; t < message.text_tracks_size(); ++t) {
        const pb::TextTrack& source = message.text_tracks(t);
        TextTrack track;
        track.name = source.name();
        for (int e = 0; e < source.entries_size(); ++e) {
            const float time = source.entries(e).time();
            // Event detection walks the entries in order, so they must be in time order.
            if (!std::isfinite(time) || (e > 0 && time < source.entries(e - 1).time())) {
                return fail(where + ", " + name("text track", t, track.name) + ": entry " +
                            std::to_string(e) + " is out of time order");
            }
            track.entries.push_back({time, source.entries(e).text()});
        }
        out.text_tracks.push_back(std::move(track));
    }
    readExtendedData(message.extended_data(), out.extended_data);
    return true;
}

bool Reader::read(const pb::ModelFile& file) {
    m_info.source_file_name = file.source_file_name();
    m_info.textures.resize(static_cast<std::size_t>(file.textures_size()));
    for (int t = 0; t < file.textures_size(); ++t) {
        const pb::Texture& source = file.textures(t);
        Texture& texture = m_info.textures[static_cast<std::size_t>(t)];
        texture.file_name = source.file_name();
        constexpr auto kLargest = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
        if (source.width() > kLargest || source.height() > kLargest) {
            return fail(name("texture", t, texture.file_name) + " is too large");
        }
        texture.width = static_cast<int>(source.width());
        texture.height = static_cast<int>(source.height());
        texture.image.assign(source.image().begin(), source.image().end());
        readExtendedData(source.extended_data(), texture.extended_data);
    }
    if (!readMaterials(file)) {
        return false;
    }
    m_info.skeletons.resize(static_cast<std::size_t>(file.skeletons_size()));
    for (int s = 0; s < file.skeletons_size(); ++s) {
        if (!readSkeleton(file.skeletons(s), m_info.skeletons[static_cast<std::size_t>(s)], s)) {
            return false;
        }
    }
    m_info.meshes.resize(static_cast<std::size_t>(file.meshes_size()));
    for (int m = 0; m < file.meshes_size(); ++m) {
        if (!readMesh(file.meshes(m), m_info.meshes[static_cast<std::size_t>(m)], m)) {
            return false;
        }
    }
    m_info.models.resize(static_cast<std::size_t>(file.models_size()));
    for (int m = 0; m < file.models_size(); ++m) {
        const pb::Model& source = file.models(m);
        Model& model = m_info.models[static_cast<std::size_t>(m)];
        model.name = source.name();
        const std::string where = name("model", m, model.name);
        if (source.skeleton() < 0 || source.skeleton() >= file.skeletons_size()) {
            return fail(where + " names skeleton " + std::to_string(source.skeleton()) + " of " +
                        std::to_string(file.skeletons_size()));
        }
        model.skeleton = &m_info.skeletons[static_cast<std::size_t>(source.skeleton())];
        if (!readTransform(source.initial_placement(), model.initial_placement, where)) {
            return false;
        }
        for (const std::int32_t mesh : source.meshes()) {
            if (mesh < 0 || mesh >= file.meshes_size()) {
                return fail(where + " names mesh " + std::to_string(mesh) + " of " +
                            std::to_string(file.meshes_size()));
            }
            model.meshes.push_back(&m_info.meshes[static_cast<std::size_t>(mesh)]);
        }
        readExtendedData(source.extended_data(), model.extended_data);
    }
    m_info.track_groups.resize(static_cast<std::size_t>(file.track_groups_size()));
    for (int g = 0; g < file.track_groups_size(); ++g) {
        if (!readTrackGroup(file.track_groups(g), m_info.track_groups[static_cast<std::size_t>(g)], g)) {
            return false;
        }
    }
    m_info.animations.resize(static_cast<std::size_t>(file.animations_size()));
    for (int a = 0; a < file.animations_size(); ++a) {
        const pb::Animation& source = file.animations(a);
        Animation& animation = m_info.animations[static_cast<std::size_t>(a)];
        animation.name = source.name();
        const std::string where = name("animation", a, animation.name);
        if (!std::isfinite(source.duration()) || source.duration() < 0) {
            return fail(where + " lasts " + std::to_string(source.duration()) + " s");
        }
        animation.duration = source.duration();
        for (const std::int32_t group : source.track_groups()) {
            if (group < 0 || group >= file.track_groups_size()) {
                return fail(where + " names track group " + std::to_string(group) + " of " +
                            std::to_string(file.track_groups_size()));
            }
            animation.track_groups.push_back(&m_info.track_groups[static_cast<std::size_t>(group)]);
        }
    }
    readExtendedData(file.extended_data(), m_info.extended_data);
    return true;
}

}  // namespace

std::unique_ptr<File> File::read(const void* data, std::size_t size, std::string* error) {
    std::string message;
    std::string reason;
    if (!decodeFile(data, size, message, reason)) {
        if (error != nullptr) {
            *error = reason;
        }
        return nullptr;
    }
    pb::ModelFile parsed;
    if (!engine::serialization::parseFromArray(parsed, message.data(), static_cast<int>(message.size()))) {
        if (error != nullptr) {
            *error = "the message is not a whole model file";
        }
        return nullptr;
    }
    auto file = std::make_unique<File>();
    Reader reader(file->m_info);
    if (!reader.read(parsed)) {
        if (error != nullptr) {
            *error = reader.error;
        }
        return nullptr;
    }
    return file;
}

void File::freeSection(int index) {
    if (index < 1 || index >= kSectionCount || m_freed[index]) {
        return;
    }
    m_freed[index] = true;
    if (index == 5) {
        for (Texture& texture : m_info.textures) {
            std::vector<std::uint8_t>().swap(texture.image);
        }
        return;
    }
    const bool rigid = index <= 2;
    const bool vertexData = index == 1 || index == 3;
    for (Mesh& mesh : m_info.meshes) {
        if (mesh.isRigid() != rigid) {
            continue;
        }
        if (vertexData) {
            mesh.vertices = Mesh::VertexData{};
            mesh.vertices_freed = true;
        } else {
            std::vector<std::uint32_t>().swap(mesh.indices);
            mesh.indices_freed = true;
        }
    }
}

bool File::isSectionFreed(int index) const {
    return index >= 1 && index < kSectionCount && m_freed[index];
}

}  // namespace os::model
