#include "tools/model/GltfConverter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include <tiny_gltf.h>

#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/model.pb.h"

namespace kr::tools {

namespace {

namespace pb = engine::serialization::protobuf::model;

// Column-vector matrices in double, row after row (M[r][c] at r * 4 + c).
using Matrix = std::array<double, 16>;

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Values of one accessor (elements times components); far beyond any model the engine draws, and it
// keeps a hostile count (of an accessor without a view, which reads as zeros) from asking for
// gigabytes.
constexpr std::size_t kMaxAccessorValues = std::size_t{1} << 24;

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix result{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a[r * 4 + k] * b[k * 4 + c];
            }
            result[r * 4 + c] = sum;
        }
    }
    return result;
}

// The inverse of an affine matrix; nothing for a singular one.
std::optional<Matrix> inverseAffine(const Matrix& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const double determinant = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-300) {
        return std::nullopt;
    }
    const double s = 1 / determinant;
    const double inverse[9] = {(e * i - f * h) * s, (c * h - b * i) * s, (b * f - c * e) * s,
                               (f * g - d * i) * s, (a * i - c * g) * s, (c * d - a * f) * s,
                               (d * h - e * g) * s, (b * g - a * h) * s, (a * e - b * d) * s};
    Matrix result = kIdentity;
    for (int r = 0; r < 3; ++r) {
        double translation = 0;
        for (int k = 0; k < 3; ++k) {
            result[r * 4 + k] = inverse[r * 3 + k];
            translation -= inverse[r * 3 + k] * m[k * 4 + 3];
        }
        result[r * 4 + 3] = translation;
    }
    return result;
}

Matrix rotation(const std::array<double, 4>& q) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    return {1 - 2 * (y * y + z * z),
            2 * (x * y - z * w),
            2 * (x * z + y * w),
            0,
            2 * (x * y + z * w),
            1 - 2 * (x * x + z * z),
            2 * (y * z - x * w),
            0,
            2 * (x * z - y * w),
            2 * (y * z + x * w),
            1 - 2 * (x * x + y * y),
            0,
            0,
            0,
            0,
            1};
}

bool finite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

std::string stem(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

// Only relative names inside the base folder; tinygltf hands the joined name to every callback.
struct FileAccess {
    explicit FileAccess(std::string folder) : base(std::move(folder)) {
        while (base.size() > 1 && base.back() == '/') {
            base.pop_back();
        }
    }

    std::string base;

    [[nodiscard]] bool allowed(const std::string& path) const {
        if (base.empty() || path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 ||
            path[base.size()] != '/') {
            return false;
        }
        const std::filesystem::path relative(path.substr(base.size() + 1));
        if (relative.is_absolute() || relative.has_root_name()) {
            return false;
        }
        return std::none_of(relative.begin(), relative.end(),
                            [](const std::filesystem::path& part) { return part == ".."; });
    }
};

bool fileExists(const std::string& path, void* user) {
    const auto* access = static_cast<const FileAccess*>(user);
    std::error_code error;
    return access->allowed(path) && std::filesystem::is_regular_file(path, error);
}

std::string expandFilePath(const std::string& path, void* /*user*/) {
    return path;
}

bool readWholeFile(std::vector<unsigned char>* out, std::string* error, const std::string& path, void* user) {
    const auto* access = static_cast<const FileAccess*>(user);
    if (!access->allowed(path)) {
        if (error != nullptr) {
            *error += "refused to read '" + path + "' from outside the glTF's folder\n";
        }
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr) {
            *error += "cannot read '" + path + "'\n";
        }
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool writeWholeFile(std::string* error, const std::string& /*path*/,
                    const std::vector<unsigned char>& /*data*/, void* /*user*/) {
    if (error != nullptr) {
        *error += "the converter writes no files\n";
    }
    return false;
}

// Pictures are named, never decoded.
bool skipImage(tinygltf::Image* /*image*/, const int /*index*/, std::string* /*error*/,
               std::string* /*warning*/, int /*width*/, int /*height*/, const unsigned char* /*bytes*/,
               int /*size*/, void* /*user*/) {
    return true;
}

template <class Message>
void convertExtras(const tinygltf::Value& extras, Message& owner) {
    if (!extras.IsObject() || extras.Keys().empty()) {
        return;
    }
    pb::ExtendedData& out = *owner.mutable_extended_data();
    for (const std::string& key : extras.Keys()) {
        const tinygltf::Value& value = extras.Get(key);
        pb::ExtendedData::Member* member = out.add_members();
        member->set_name(key);
        if (value.IsString()) {
            member->set_string_value(value.Get<std::string>());
        } else if (value.IsInt()) {
            member->set_integer_value(value.Get<int>());
        } else if (value.IsReal()) {
            member->set_real_value(static_cast<float>(value.Get<double>()));
        } else if (value.IsBool()) {
            member->set_integer_value(value.Get<bool>() ? 1 : 0);
        } else {
            member->set_string_value("");
        }
    }
}

struct Influence {
    int joint = 0;
    double weight = 0;
};

// One scene's skeleton while it is built: node to bone, and each bone's matrices.
struct SceneSkeleton {
    std::vector<int> bone_of_node;  // -1 for nodes outside the scene
    std::vector<int> node_of_bone;
    std::vector<Matrix> rest_world;
    // Where vertices bound to the bone are kept: the inverse of its inverse bind matrix, else its
    // rest world matrix.
    std::vector<Matrix> bind_world;
    std::vector<std::string> names;
};

class Converter {
public:
    Converter(const tinygltf::Model& gltf, const GltfConverter::Options& options,
              GltfConverter::Result& result)
        : m_gltf(gltf), m_options(options), m_result(result) {}

    bool convert(pb::ModelFile& out);

private:
    bool fail(std::string why) {
        m_result.error = std::move(why);
        return false;
    }
    void warn(std::string what) { m_result.warnings.push_back(std::move(what)); }

    bool readAccessor(int index, std::vector<double>& out, int& components, const std::string& what);
    bool readIndices(int index, std::vector<std::uint32_t>& out, const std::string& what);
    bool gatherInverseBinds();
    bool buildSkeleton(const std::vector<int>& roots, pb::Skeleton& skeleton, SceneSkeleton& scene);
    bool localTransform(int node, pb::Transform& transform, Matrix& local);
    bool convertMaterials();
    int mapMaterial(int texture);
    bool convertMeshes(int sceneNode, const SceneSkeleton& scene, pb::Model& model);
    bool convertPrimitive(int node, int meshIndex, int primitiveIndex, const SceneSkeleton& scene,
                          pb::Mesh& mesh);
    bool convertAnimation(int index, const std::vector<std::string>& modelNames,
                          const std::vector<SceneSkeleton>& scenes);
    bool readSampler(const tinygltf::Animation& animation, int sampler, int width, bool scale,
                     pb::Curve& curve, double& end, const std::string& what);
    bool readExtraTracks(const tinygltf::Value& extras, std::vector<pb::TextTrack>& textTracks,
                         std::vector<std::pair<std::string, pb::VectorTrack>>& vectorTracks, double& end,
                         const std::string& what);
    std::string uniqueMeshName(std::string name, int node);

    const tinygltf::Model& m_gltf;
    const GltfConverter::Options& m_options;
    GltfConverter::Result& m_result;
    pb::ModelFile* m_out = nullptr;
    std::map<int, Matrix> m_inverse_bind;  // by node: the first skin's inverse bind matrix
    std::map<int, std::array<float, 16>> m_inverse_bind_rows;
    std::map<int, int> m_map_materials;  // glTF texture to kit map material
    std::set<std::string> m_mesh_names;
};

bool Converter::readAccessor(int index, std::vector<double>& out, int& components, const std::string& what) {
    out.clear();
    if (index < 0 || static_cast<std::size_t>(index) >= m_gltf.accessors.size()) {
        return fail(what + " names accessor " + std::to_string(index) + " of " +
                    std::to_string(m_gltf.accessors.size()));
    }
    const tinygltf::Accessor& accessor = m_gltf.accessors[static_cast<std::size_t>(index)];
    const std::string where = what + " (accessor " + std::to_string(index) + ")";
    components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(accessor.type));
    const int componentSize =
        tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(accessor.componentType));
    if (components <= 0 || componentSize <= 0 || componentSize == 8) {
        return fail(where + " has a type the converter does not read");
    }
    if (components > 4 && componentSize < 4) {
        return fail(where + ": matrices of small integers are not read");
    }
    if (accessor.count > kMaxAccessorValues / static_cast<std::size_t>(components)) {
        return fail(where + " holds " + std::to_string(accessor.count) + " elements");
    }
    const auto readComponent = [&](const unsigned char* at) -> double {
        double value = 0;
        switch (accessor.componentType) {
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                std::int8_t v = 0;
                std::memcpy(&v, at, 1);
                value = accessor.normalized ? std::max(v / 127.0, -1.0) : v;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
                std::uint8_t v = 0;
                std::memcpy(&v, at, 1);
                value = accessor.normalized ? v / 255.0 : v;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                std::int16_t v = 0;
                std::memcpy(&v, at, 2);
                value = accessor.normalized ? std::max(v / 32767.0, -1.0) : v;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                std::uint16_t v = 0;
                std::memcpy(&v, at, 2);
                value = accessor.normalized ? v / 65535.0 : v;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_INT: {
                std::int32_t v = 0;
                std::memcpy(&v, at, 4);
                value = v;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                std::uint32_t v = 0;
                std::memcpy(&v, at, 4);
                value = v;
                break;
            }
            default: {
                float v = 0;
                std::memcpy(&v, at, 4);
                value = v;
                break;
            }
        }
        return value;
    };
    // The bytes of a view from an offset, `count` elements `stride` apart, each `size` bytes.
    const auto viewBytes = [&](int viewIndex, std::uint64_t offset, std::uint64_t count, std::uint64_t size,
                               std::uint64_t& stride) -> const unsigned char* {
        if (viewIndex < 0 || static_cast<std::size_t>(viewIndex) >= m_gltf.bufferViews.size()) {
            fail(where + " names buffer view " + std::to_string(viewIndex));
            return nullptr;
        }
        const tinygltf::BufferView& view = m_gltf.bufferViews[static_cast<std::size_t>(viewIndex)];
        if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= m_gltf.buffers.size()) {
            fail(where + ": its view names buffer " + std::to_string(view.buffer));
            return nullptr;
        }
        const std::vector<unsigned char>& data = m_gltf.buffers[static_cast<std::size_t>(view.buffer)].data;
        if (static_cast<std::uint64_t>(view.byteOffset) > data.size() ||
            static_cast<std::uint64_t>(view.byteLength) > data.size() - view.byteOffset) {
            fail(where + ": its view runs past its buffer");
            return nullptr;
        }
        stride = view.byteStride != 0 ? view.byteStride : size;
        if (count > 0 && (offset > view.byteLength || (count - 1) > (view.byteLength - offset) / stride ||
                          offset + (count - 1) * stride + size > view.byteLength)) {
            fail(where + ": its elements run past their view");
            return nullptr;
        }
        return data.data() + view.byteOffset + offset;
    };
    const std::uint64_t elementSize =
        static_cast<std::uint64_t>(components) * static_cast<std::uint64_t>(componentSize);
    out.assign(accessor.count * static_cast<std::size_t>(components), 0.0);
    if (accessor.bufferView >= 0) {
        std::uint64_t stride = 0;
        const unsigned char* bytes =
            viewBytes(accessor.bufferView, accessor.byteOffset, accessor.count, elementSize, stride);
        if (bytes == nullptr) {
            return false;
        }
        for (std::size_t e = 0; e < accessor.count; ++e) {
            for (int c = 0; c < components; ++c) {
                out[e * static_cast<std::size_t>(components) + static_cast<std::size_t>(c)] =
                    readComponent(bytes + e * stride + static_cast<std::uint64_t>(c * componentSize));
            }
        }
    }
    if (accessor.sparse.isSparse) {
        const int count = accessor.sparse.count;
        const int indexSize = tinygltf::GetComponentSizeInBytes(
            static_cast<std::uint32_t>(accessor.sparse.indices.componentType));
        if (count < 0 || static_cast<std::size_t>(count) > accessor.count ||
            (indexSize != 1 && indexSize != 2 && indexSize != 4) || accessor.sparse.indices.byteOffset < 0 ||
            accessor.sparse.values.byteOffset < 0) {
            return fail(where + ": a sparse part the converter does not read");
        }
        std::uint64_t indexStride = 0;
        std::uint64_t valueStride = 0;
        const unsigned char* indices =
            viewBytes(accessor.sparse.indices.bufferView,
                      static_cast<std::uint64_t>(accessor.sparse.indices.byteOffset),
                      static_cast<std::uint64_t>(count), static_cast<std::uint64_t>(indexSize), indexStride);
        if (indices == nullptr) {
            return false;
        }
        const unsigned char* values = viewBytes(accessor.sparse.values.bufferView,
                                                static_cast<std::uint64_t>(accessor.sparse.values.byteOffset),
                                                static_cast<std::uint64_t>(count), elementSize, valueStride);
        if (values == nullptr) {
            return false;
        }
        // Sparse data is tightly packed whatever the views say.
        indexStride = static_cast<std::uint64_t>(indexSize);
        valueStride = elementSize;
        for (int s = 0; s < count; ++s) {
            std::uint32_t target = 0;
            if (indexSize == 1) {
                target = indices[s];
            } else if (indexSize == 2) {
                std::uint16_t v = 0;
                std::memcpy(&v, indices + static_cast<std::uint64_t>(s) * indexStride, 2);
                target = v;
            } else {
                std::memcpy(&target, indices + static_cast<std::uint64_t>(s) * indexStride, 4);
            }
            if (target >= accessor.count) {
                return fail(where + ": a sparse index names element " + std::to_string(target));
            }
            for (int c = 0; c < components; ++c) {
                out[target * static_cast<std::size_t>(components) + static_cast<std::size_t>(c)] =
                    readComponent(values + static_cast<std::uint64_t>(s) * valueStride +
                                  static_cast<std::uint64_t>(c * componentSize));
            }
        }
    }
    if (!finite(out)) {
        return fail(where + " holds a value that is not finite");
    }
    return true;
}

bool Converter::readIndices(int index, std::vector<std::uint32_t>& out, const std::string& what) {
    std::vector<double> values;
    int components = 0;
    if (!readAccessor(index, values, components, what)) {
        return false;
    }
    if (components != 1) {
        return fail(what + ": indices that are not scalars");
    }
    out.clear();
    out.reserve(values.size());
    for (const double value : values) {
        if (value < 0 || value > 4294967295.0 || value != std::floor(value)) {
            return fail(what + ": an index that is not a whole number");
        }
        out.push_back(static_cast<std::uint32_t>(value));
    }
    return true;
}

bool Converter::gatherInverseBinds() {
    for (std::size_t s = 0; s < m_gltf.skins.size(); ++s) {
        const tinygltf::Skin& skin = m_gltf.skins[s];
        std::vector<double> matrices;
        int components = 16;
        if (skin.inverseBindMatrices >= 0) {
            if (!readAccessor(skin.inverseBindMatrices, matrices, components, "skin " + std::to_string(s))) {
                return false;
            }
            if (components != 16 || matrices.size() < skin.joints.size() * 16) {
                return fail("skin " + std::to_string(s) + ": fewer inverse bind matrices than joints");
            }
        }
        for (std::size_t j = 0; j < skin.joints.size(); ++j) {
            const int node = skin.joints[j];
            if (node < 0 || static_cast<std::size_t>(node) >= m_gltf.nodes.size()) {
                return fail("skin " + std::to_string(s) + " names node " + std::to_string(node));
            }
            Matrix columnVector = kIdentity;
            std::array<float, 16> rows{};
            for (int k = 0; k < 16; ++k) {
                const double value = matrices.empty() ? kIdentity[static_cast<std::size_t>(k)]
                                                      : matrices[j * 16 + static_cast<std::size_t>(k)];
                // glTF lists a matrix column after column: read row after row it is the row-vector
                // matrix the kit keeps.
                rows[static_cast<std::size_t>(k)] = static_cast<float>(value);
                columnVector[static_cast<std::size_t>((k % 4) * 4 + k / 4)] = value;
            }
            const auto known = m_inverse_bind.find(node);
            if (known == m_inverse_bind.end()) {
                m_inverse_bind.emplace(node, columnVector);
                m_inverse_bind_rows.emplace(node, rows);
            } else {
                for (int k = 0; k < 16; ++k) {
                    if (std::fabs(known->second[static_cast<std::size_t>(k)] -
                                  columnVector[static_cast<std::size_t>(k)]) > 1e-4) {
                        warn("node " + std::to_string(node) + " has other inverse bind matrices in skin " +
                             std::to_string(s) + "; the first skin's are kept");
                        break;
                    }
                }
            }
        }
    }
    return true;
}

bool Converter::localTransform(int node, pb::Transform& transform, Matrix& local) {
    const tinygltf::Node& source = m_gltf.nodes[static_cast<std::size_t>(node)];
    const std::string where = "node " + std::to_string(node);
    if (!finite(source.matrix) || !finite(source.translation) || !finite(source.rotation) ||
        !finite(source.scale)) {
        return fail(where + ": a transform value that is not finite");
    }
    if (source.matrix.size() == 16) {
        // No animation may target a node given by a matrix, so its linear part can stay whole as
        // the scale-shear under an identity orientation.
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                local[static_cast<std::size_t>(r * 4 + c)] =
                    source.matrix[static_cast<std::size_t>(c * 4 + r)];
            }
        }
        for (int k = 0; k < 3; ++k) {
            transform.add_position(static_cast<float>(local[static_cast<std::size_t>(k * 4 + 3)]));
        }
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                transform.add_scale_shear(static_cast<float>(local[static_cast<std::size_t>(r * 4 + c)]));
            }
        }
        return true;
    }
    if ((!source.translation.empty() && source.translation.size() != 3) ||
        (!source.rotation.empty() && source.rotation.size() != 4) ||
        (!source.scale.empty() && source.scale.size() != 3) || (!source.matrix.empty())) {
        return fail(where + ": a transform of the wrong size");
    }
    std::array<double, 3> t{0, 0, 0};
    std::array<double, 4> q{0, 0, 0, 1};
    std::array<double, 3> s{1, 1, 1};
    std::copy(source.translation.begin(), source.translation.end(), t.begin());
    std::copy(source.rotation.begin(), source.rotation.end(), q.begin());
    std::copy(source.scale.begin(), source.scale.end(), s.begin());
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(length > 1e-12)) {
        return fail(where + ": a rotation of length 0");
    }
    for (double& component : q) {
        component /= length;
    }
    local = rotation(q);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            local[static_cast<std::size_t>(r * 4 + c)] *= s[static_cast<std::size_t>(c)];
        }
        local[static_cast<std::size_t>(r * 4 + 3)] = t[static_cast<std::size_t>(r)];
    }
    for (const double v : t) {
        transform.add_position(static_cast<float>(v));
    }
    for (const double v : q) {
        transform.add_orientation(static_cast<float>(v));
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            transform.add_scale_shear(r == c ? static_cast<float>(s[static_cast<std::size_t>(r)]) : 0.0f);
        }
    }
    return true;
}

bool Converter::buildSkeleton(const std::vector<int>& roots, pb::Skeleton& skeleton, SceneSkeleton& scene) {
    scene.bone_of_node.assign(m_gltf.nodes.size(), -1);
    std::set<std::string> names;
    // Depth first, roots and children in their order, each bone after its parent.
    std::vector<std::pair<int, int>> stack;
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) {
        stack.emplace_back(*root, -1);
    }
    while (!stack.empty()) {
        const auto [node, parent] = stack.back();
        stack.pop_back();
        if (node < 0 || static_cast<std::size_t>(node) >= m_gltf.nodes.size()) {
            return fail("a scene names node " + std::to_string(node) + " of " +
                        std::to_string(m_gltf.nodes.size()));
        }
        if (scene.bone_of_node[static_cast<std::size_t>(node)] >= 0) {
            return fail("node " + std::to_string(node) + " appears twice in one scene");
        }
        const int bone = static_cast<int>(scene.node_of_bone.size());
        scene.bone_of_node[static_cast<std::size_t>(node)] = bone;
        scene.node_of_bone.push_back(node);
        const tinygltf::Node& source = m_gltf.nodes[static_cast<std::size_t>(node)];
        std::string name = source.name.empty() ? "node" + std::to_string(node) : source.name;
        if (names.count(name) != 0) {
            warn("node " + std::to_string(node) + ": a second bone named '" + name + "' becomes '" + name +
                 "#" + std::to_string(node) + "'");
            name += "#" + std::to_string(node);
        }
        names.insert(name);
        scene.names.push_back(name);
        pb::Bone* out = skeleton.add_bones();
        out->set_name(name);
        out->set_parent(parent);
        Matrix local = kIdentity;
        if (!localTransform(node, *out->mutable_local_transform(), local)) {
            return false;
        }
        scene.rest_world.push_back(
            parent >= 0 ? product(scene.rest_world[static_cast<std::size_t>(parent)], local) : local);
        Matrix bind = scene.rest_world.back();
        if (const auto inverse = m_inverse_bind.find(node); inverse != m_inverse_bind.end()) {
            const std::optional<Matrix> inverted = inverseAffine(inverse->second);
            if (!inverted) {
                return fail("node " + std::to_string(node) + ": a singular inverse bind matrix");
            }
            bind = *inverted;
            const std::array<float, 16>& rows = m_inverse_bind_rows.at(node);
            for (const float value : rows) {
                out->add_inverse_world(value);
            }
        }
        scene.bind_world.push_back(bind);
        convertExtras(source.extras, *out);
        for (auto child = source.children.rbegin(); child != source.children.rend(); ++child) {
            stack.emplace_back(*child, bone);
        }
    }
    return true;
}

int Converter::mapMaterial(int texture) {
    if (const auto known = m_map_materials.find(texture); known != m_map_materials.end()) {
        return known->second;
    }
    const tinygltf::Texture& source = m_gltf.textures[static_cast<std::size_t>(texture)];
    const tinygltf::Image* image =
        source.source >= 0 && static_cast<std::size_t>(source.source) < m_gltf.images.size()
            ? &m_gltf.images[static_cast<std::size_t>(source.source)]
            : nullptr;
    std::string fileName;
    if (image != nullptr && !image->uri.empty() && image->uri.rfind("data:", 0) != 0) {
        fileName = image->uri;
    } else if (image != nullptr && !image->name.empty()) {
        fileName = image->name;
    } else {
        fileName = "texture" + std::to_string(texture);
    }
    std::string name = source.name;
    if (name.empty() && image != nullptr) {
        name = !image->name.empty() ? image->name : stem(fileName);
    }
    if (name.empty()) {
        name = "texture" + std::to_string(texture);
    }
    // Track groups find the map material by name, so it must not share one with another material.
    for (const pb::Material& other : m_out->materials()) {
        if (other.name() == name) {
            name += "#" + std::to_string(texture);
            break;
        }
    }
    pb::Texture* kitTexture = m_out->add_textures();
    kitTexture->set_file_name(fileName);
    pb::Material* material = m_out->add_materials();
    material->set_name(name);
    material->set_texture(m_out->textures_size() - 1);
    pb::ExtendedData::Member* member = material->mutable_extended_data()->add_members();
    member->set_name("File Name");
    member->set_string_value(fileName);
    const int index = m_out->materials_size() - 1;
    m_map_materials.emplace(texture, index);
    return index;
}

bool Converter::convertMaterials() {
    // The glTF's materials keep their indices; map materials follow them.
    for (std::size_t m = 0; m < m_gltf.materials.size(); ++m) {
        const tinygltf::Material& source = m_gltf.materials[m];
        pb::Material* material = m_out->add_materials();
        material->set_name(source.name.empty() ? "material" + std::to_string(m) : source.name);
        convertExtras(source.extras, *material);
    }
    for (std::size_t m = 0; m < m_gltf.materials.size(); ++m) {
        const int texture = m_gltf.materials[m].pbrMetallicRoughness.baseColorTexture.index;
        if (texture < 0) {
            continue;
        }
        if (static_cast<std::size_t>(texture) >= m_gltf.textures.size()) {
            return fail("material " + std::to_string(m) + " names texture " + std::to_string(texture));
        }
        const int map = mapMaterial(texture);
        pb::Material::Map* out = m_out->mutable_materials(static_cast<int>(m))->add_maps();
        out->set_usage("Diffuse Color");
        out->set_material(map);
    }
    return true;
}

std::string Converter::uniqueMeshName(std::string name, int node) {
    if (m_mesh_names.count(name) != 0) {
        name += "#" + std::to_string(node);
    }
    m_mesh_names.insert(name);
    return name;
}

bool Converter::convertPrimitive(int node, int meshIndex, int primitiveIndex, const SceneSkeleton& scene,
                                 pb::Mesh& mesh) {
    const tinygltf::Node& source = m_gltf.nodes[static_cast<std::size_t>(node)];
    const tinygltf::Mesh& gltfMesh = m_gltf.meshes[static_cast<std::size_t>(meshIndex)];
    const tinygltf::Primitive& primitive = gltfMesh.primitives[static_cast<std::size_t>(primitiveIndex)];
    const std::string where = "mesh " + std::to_string(meshIndex) + " ('" + gltfMesh.name + "'), primitive " +
                              std::to_string(primitiveIndex);
    const auto attribute = [&](const char* name) {
        const auto found = primitive.attributes.find(name);
        return found != primitive.attributes.end() ? found->second : -1;
    };
    std::vector<double> positions;
    int components = 0;
    if (attribute("POSITION") < 0) {
        return fail(where + " has no positions");
    }
    if (!readAccessor(attribute("POSITION"), positions, components, where + " POSITION")) {
        return false;
    }
    if (components != 3) {
        return fail(where + ": positions of " + std::to_string(components) + " components");
    }
    const std::size_t vertexCount = positions.size() / 3;
    const auto readOptional = [&](const char* name, std::vector<double>& values, int& width, int minWidth,
                                  int maxWidth) {
        values.clear();
        width = 0;
        if (attribute(name) < 0) {
            return true;
        }
        if (!readAccessor(attribute(name), values, width, where + " " + name)) {
            return false;
        }
        if (width < minWidth || width > maxWidth ||
            values.size() != vertexCount * static_cast<std::size_t>(width)) {
            return fail(where + ": " + name + " does not match the positions");
        }
        return true;
    };
    std::vector<double> normals, uv0, uv1, colors;
    int width = 0;
    int colorWidth = 0;
    if (!readOptional("NORMAL", normals, width, 3, 3) || !readOptional("TEXCOORD_0", uv0, width, 2, 2) ||
        !readOptional("TEXCOORD_1", uv1, width, 2, 2) || !readOptional("COLOR_0", colors, colorWidth, 3, 4)) {
        return false;
    }

    // Triangles.
    std::vector<std::uint32_t> indices;
    if (primitive.indices >= 0) {
        if (!readIndices(primitive.indices, indices, where + " indices")) {
            return false;
        }
    } else {
        indices.resize(vertexCount);
        for (std::size_t i = 0; i < vertexCount; ++i) {
            indices[i] = static_cast<std::uint32_t>(i);
        }
    }
    for (const std::uint32_t index : indices) {
        if (index >= vertexCount) {
            return fail(where + ": an index names vertex " + std::to_string(index) + " of " +
                        std::to_string(vertexCount));
        }
    }
    std::vector<std::uint32_t> triangles;
    const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
    if (mode == TINYGLTF_MODE_TRIANGLES) {
        triangles.assign(indices.begin(), indices.end() - static_cast<std::ptrdiff_t>(indices.size() % 3));
    } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
        for (std::size_t i = 2; i < indices.size(); ++i) {
            const bool even = i % 2 == 0;
            triangles.insert(triangles.end(), {indices[i - 2], even ? indices[i - 1] : indices[i],
                                               even ? indices[i] : indices[i - 1]});
        }
    } else if (mode == TINYGLTF_MODE_TRIANGLE_FAN) {
        for (std::size_t i = 2; i < indices.size(); ++i) {
            triangles.insert(triangles.end(), {indices[0], indices[i - 1], indices[i]});
        }
    } else {
        warn(where + ": points and lines are left out");
        return true;
    }

    // Bones: a skinned node's vertices stay in their bind pose, bound to the joints they name; any
    // other node's vertices move into the pose of its bone, bound to it as a whole.
    std::vector<std::string> bindings;
    std::vector<std::array<Influence, GltfConverter::kMaxInfluences>> influences;
    int influenceCount = 0;
    Matrix toBind = kIdentity;
    if (source.skin >= 0) {
        if (static_cast<std::size_t>(source.skin) >= m_gltf.skins.size()) {
            return fail("node " + std::to_string(node) + " names skin " + std::to_string(source.skin));
        }
        const tinygltf::Skin& skin = m_gltf.skins[static_cast<std::size_t>(source.skin)];
        std::vector<std::vector<Influence>> all(vertexCount);
        for (int set = 0; set < 2; ++set) {
            const std::string joints = "JOINTS_" + std::to_string(set);
            const std::string weights = "WEIGHTS_" + std::to_string(set);
            if (attribute(joints.c_str()) < 0 || attribute(weights.c_str()) < 0) {
                continue;
            }
            std::vector<double> jointValues, weightValues;
            int jointWidth = 0, weightWidth = 0;
            if (!readOptional(joints.c_str(), jointValues, jointWidth, 4, 4) ||
                !readOptional(weights.c_str(), weightValues, weightWidth, 4, 4)) {
                return false;
            }
            for (std::size_t v = 0; v < vertexCount; ++v) {
                for (int k = 0; k < 4; ++k) {
                    const double weight = weightValues[v * 4 + static_cast<std::size_t>(k)];
                    const double joint = jointValues[v * 4 + static_cast<std::size_t>(k)];
                    if (!(weight > 0)) {
                        continue;
                    }
                    if (joint < 0 || joint >= static_cast<double>(skin.joints.size()) ||
                        joint != std::floor(joint)) {
                        return fail(where + ": a vertex names joint " + std::to_string(joint) + " of " +
                                    std::to_string(skin.joints.size()));
                    }
                    all[v].push_back({static_cast<int>(joint), weight});
                }
            }
        }
        std::map<int, int> bindingOfJoint;
        std::size_t reduced = 0;
        std::vector<std::vector<Influence>> kept(vertexCount);
        for (std::size_t v = 0; v < vertexCount; ++v) {
            std::vector<Influence>& list = all[v];
            std::stable_sort(list.begin(), list.end(),
                             [](const Influence& a, const Influence& b) { return a.weight > b.weight; });
            double total = 0;
            double keptWeight = 0;
            for (std::size_t k = 0; k < list.size(); ++k) {
                total += list[k].weight;
                if (k < static_cast<std::size_t>(GltfConverter::kMaxInfluences)) {
                    keptWeight += list[k].weight;
                }
            }
            if (list.size() > static_cast<std::size_t>(GltfConverter::kMaxInfluences)) {
                if (total - keptWeight > 1e-3 * total) {
                    ++reduced;
                }
                list.resize(GltfConverter::kMaxInfluences);
            }
            if (list.empty()) {
                list.push_back({0, 1.0});
                keptWeight = 1;
            }
            for (Influence& influence : list) {
                influence.weight /= keptWeight;
                bindingOfJoint.emplace(influence.joint, 0);
            }
            kept[v] = list;
        }
        if (reduced > 0) {
            warn(where + ": " + std::to_string(reduced) + " vertices keep only their two heaviest bones");
        }
        if (bindingOfJoint.size() > static_cast<std::size_t>(GltfConverter::kMaxMeshBones)) {
            return fail(where + " is bound to " + std::to_string(bindingOfJoint.size()) +
                        " bones; the skinning shader takes at most " +
                        std::to_string(GltfConverter::kMaxMeshBones));
        }
        for (auto& [joint, binding] : bindingOfJoint) {
            const int jointNode = skin.joints[static_cast<std::size_t>(joint)];
            const int bone = scene.bone_of_node[static_cast<std::size_t>(jointNode)];
            if (bone < 0) {
                return fail(where + ": joint node " + std::to_string(jointNode) +
                            " is not in the scene of node " + std::to_string(node));
            }
            binding = static_cast<int>(bindings.size());
            bindings.push_back(scene.names[static_cast<std::size_t>(bone)]);
        }
        if (bindings.size() > 1) {
            influenceCount = GltfConverter::kMaxInfluences;
            influences.resize(vertexCount);
            for (std::size_t v = 0; v < vertexCount; ++v) {
                for (std::size_t k = 0; k < kept[v].size(); ++k) {
                    influences[v][k] = {bindingOfJoint.at(kept[v][k].joint), kept[v][k].weight};
                }
            }
        }
    } else {
        const int bone = scene.bone_of_node[static_cast<std::size_t>(node)];
        bindings.push_back(scene.names[static_cast<std::size_t>(bone)]);
        toBind = scene.bind_world[static_cast<std::size_t>(bone)];
    }

    std::string name = gltfMesh.name.empty() ? "mesh" + std::to_string(meshIndex) : gltfMesh.name;
    if (gltfMesh.primitives.size() > 1) {
        name += "." + std::to_string(primitiveIndex);
    }
    mesh.set_name(uniqueMeshName(name, node));
    mesh.set_vertex_count(static_cast<std::uint32_t>(vertexCount));
    // Normals move by the inverse transpose of the linear part.
    Matrix normalMatrix = kIdentity;
    if (source.skin < 0) {
        const std::optional<Matrix> inverse = inverseAffine(toBind);
        if (!inverse) {
            return fail("node " + std::to_string(node) + " is scaled to nothing");
        }
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                normalMatrix[static_cast<std::size_t>(r * 4 + c)] =
                    (*inverse)[static_cast<std::size_t>(c * 4 + r)];
            }
        }
    }
    for (std::size_t v = 0; v < vertexCount; ++v) {
        for (int r = 0; r < 3; ++r) {
            double p = toBind[static_cast<std::size_t>(r * 4 + 3)];
            for (int k = 0; k < 3; ++k) {
                p += toBind[static_cast<std::size_t>(r * 4 + k)] *
                     positions[v * 3 + static_cast<std::size_t>(k)];
            }
            mesh.add_positions(static_cast<float>(p));
        }
        if (!normals.empty()) {
            double n[3];
            double length = 0;
            for (int r = 0; r < 3; ++r) {
                n[r] = 0;
                for (int k = 0; k < 3; ++k) {
                    n[r] += normalMatrix[static_cast<std::size_t>(r * 4 + k)] *
                            normals[v * 3 + static_cast<std::size_t>(k)];
                }
                length += n[r] * n[r];
            }
            length = std::sqrt(length);
            for (const double component : n) {
                mesh.add_normals(static_cast<float>(length > 0 ? component / length : 0));
            }
        }
        if (!colors.empty()) {
            for (int c = 0; c < 4; ++c) {
                mesh.add_colors(
                    c < colorWidth
                        ? static_cast<float>(
                              colors[v * static_cast<std::size_t>(colorWidth) + static_cast<std::size_t>(c)])
                        : 1.0f);
            }
        }
        // glTF's texture coordinates start at the picture's top; the engine's at its bottom.
        if (!uv0.empty()) {
            mesh.add_uv0(static_cast<float>(uv0[v * 2]));
            mesh.add_uv0(static_cast<float>(1.0 - uv0[v * 2 + 1]));
        }
        if (!uv1.empty()) {
            mesh.add_uv1(static_cast<float>(uv1[v * 2]));
            mesh.add_uv1(static_cast<float>(1.0 - uv1[v * 2 + 1]));
        }
    }
    mesh.set_influences(static_cast<std::uint32_t>(influenceCount));
    for (const auto& vertex : influences) {
        for (const Influence& influence : vertex) {
            mesh.add_bone_indices(static_cast<std::uint32_t>(influence.joint));
            mesh.add_bone_weights(static_cast<float>(influence.weight));
        }
    }
    for (const std::uint32_t index : triangles) {
        mesh.add_indices(index);
    }
    pb::Mesh::TriangleGroup* group = mesh.add_triangle_groups();
    group->set_first_triangle(0);
    group->set_triangle_count(static_cast<std::uint32_t>(triangles.size() / 3));
    if (primitive.material >= 0) {
        if (static_cast<std::size_t>(primitive.material) >= m_gltf.materials.size()) {
            return fail(where + " names material " + std::to_string(primitive.material));
        }
        mesh.add_material_bindings(primitive.material);
        group->set_material(0);
    }
    for (const std::string& binding : bindings) {
        mesh.add_bone_bindings()->set_bone_name(binding);
    }
    convertExtras(source.extras, mesh);
    convertExtras(gltfMesh.extras, mesh);
    return true;
}

bool Converter::convertMeshes(int sceneIndex, const SceneSkeleton& scene, pb::Model& model) {
    (void)sceneIndex;
    for (const int node : scene.node_of_bone) {
        const int meshIndex = m_gltf.nodes[static_cast<std::size_t>(node)].mesh;
        if (meshIndex < 0) {
            continue;
        }
        if (static_cast<std::size_t>(meshIndex) >= m_gltf.meshes.size()) {
            return fail("node " + std::to_string(node) + " names mesh " + std::to_string(meshIndex));
        }
        const tinygltf::Mesh& mesh = m_gltf.meshes[static_cast<std::size_t>(meshIndex)];
        for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
            pb::Mesh converted;
            if (!convertPrimitive(node, meshIndex, static_cast<int>(p), scene, converted)) {
                return false;
            }
            if (converted.vertex_count() == 0 && converted.indices_size() == 0 && !converted.has_name()) {
                continue;  // left out (points or lines)
            }
            *m_out->add_meshes() = std::move(converted);
            model.add_meshes(m_out->meshes_size() - 1);
        }
    }
    return true;
}

bool Converter::readSampler(const tinygltf::Animation& animation, int sampler, int width, bool scale,
                            pb::Curve& curve, double& end, const std::string& what) {
    if (sampler < 0 || static_cast<std::size_t>(sampler) >= animation.samplers.size()) {
        return fail(what + " names sampler " + std::to_string(sampler));
    }
    const tinygltf::AnimationSampler& source = animation.samplers[static_cast<std::size_t>(sampler)];
    std::vector<double> times, values;
    int components = 0;
    if (!readAccessor(source.input, times, components, what + " times")) {
        return false;
    }
    if (components != 1 || times.empty()) {
        return fail(what + ": its times are not a list of scalars");
    }
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (times[i] < times[i - 1]) {
            return fail(what + ": its times run backwards");
        }
    }
    if (!readAccessor(source.output, values, components, what + " values")) {
        return false;
    }
    const bool cubic = source.interpolation == "CUBICSPLINE";
    const std::size_t perKey = cubic ? 3 : 1;
    if (components != (scale ? 3 : width) ||
        values.size() != times.size() * perKey * static_cast<std::size_t>(components)) {
        return fail(what + ": its values do not match its times");
    }
    if (source.interpolation == "STEP") {
        curve.set_interpolation(pb::Curve::STEP);
    } else if (cubic) {
        curve.set_interpolation(pb::Curve::CUBIC);
    } else {
        curve.set_interpolation(pb::Curve::LINEAR);
    }
    curve.set_dimension(static_cast<std::uint32_t>(width));
    for (const double time : times) {
        curve.add_knots(static_cast<float>(time));
    }
    end = std::max(end, times.back());
    const std::size_t entries = values.size() / static_cast<std::size_t>(components);
    if (width == 4 && !cubic) {
        for (std::size_t e = 0; e < entries; ++e) {
            double* q = values.data() + e * 4;
            const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            if (!(length > 1e-12)) {
                return fail(what + ": a rotation of length 0");
            }
            for (int k = 0; k < 4; ++k) {
                q[k] /= length;
            }
        }
    }
    for (std::size_t e = 0; e < entries; ++e) {
        const double* value = values.data() + e * static_cast<std::size_t>(components);
        if (scale) {
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    curve.add_controls(r == c ? static_cast<float>(value[r]) : 0.0f);
                }
            }
        } else {
            for (int c = 0; c < components; ++c) {
                curve.add_controls(static_cast<float>(value[c]));
            }
        }
    }
    return true;
}

bool Converter::readExtraTracks(const tinygltf::Value& extras, std::vector<pb::TextTrack>& textTracks,
                                std::vector<std::pair<std::string, pb::VectorTrack>>& vectorTracks,
                                double& end, const std::string& what) {
    if (!extras.IsObject()) {
        return true;
    }
    const auto number = [](const tinygltf::Value& value, double& out) {
        if (!value.IsNumber()) {
            return false;
        }
        out = value.GetNumberAsDouble();
        return std::isfinite(out);
    };
    const auto readEntries = [&](const tinygltf::Value& list, pb::TextTrack& track) {
        if (!list.IsArray()) {
            return fail(what + ": the entries of text track '" + track.name() + "' are not a list");
        }
        std::vector<std::pair<double, std::string>> entries;
        for (std::size_t i = 0; i < list.ArrayLen(); ++i) {
            const tinygltf::Value& entry = list.Get(static_cast<int>(i));
            double time = 0;
            if (!entry.IsObject() || !number(entry.Get("time"), time) || !entry.Get("text").IsString()) {
                return fail(what + ": an entry of text track '" + track.name() + "' lacks its time or text");
            }
            entries.emplace_back(time, entry.Get("text").Get<std::string>());
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [time, text] : entries) {
            pb::TextTrack::Entry* out = track.add_entries();
            out->set_time(static_cast<float>(time));
            out->set_text(text);
            end = std::max(end, time);
        }
        return true;
    };
    if (extras.Has("events")) {
        pb::TextTrack track;
        track.set_name("events");
        if (!readEntries(extras.Get("events"), track)) {
            return false;
        }
        textTracks.push_back(std::move(track));
    }
    if (extras.Has("textTracks")) {
        const tinygltf::Value& list = extras.Get("textTracks");
        if (!list.IsArray()) {
            return fail(what + ": textTracks is not a list");
        }
        for (std::size_t i = 0; i < list.ArrayLen(); ++i) {
            const tinygltf::Value& source = list.Get(static_cast<int>(i));
            if (!source.IsObject() || !source.Get("name").IsString()) {
                return fail(what + ": text track " + std::to_string(i) + " has no name");
            }
            pb::TextTrack track;
            track.set_name(source.Get("name").Get<std::string>());
            if (!readEntries(source.Get("entries"), track)) {
                return false;
            }
            textTracks.push_back(std::move(track));
        }
    }
    if (extras.Has("vectorTracks")) {
        const tinygltf::Value& list = extras.Get("vectorTracks");
        if (!list.IsArray()) {
            return fail(what + ": vectorTracks is not a list");
        }
        for (std::size_t i = 0; i < list.ArrayLen(); ++i) {
            const tinygltf::Value& source = list.Get(static_cast<int>(i));
            const std::string where = what + ": vector track " + std::to_string(i);
            if (!source.IsObject() || !source.Get("name").IsString() || !source.Get("times").IsArray() ||
                !source.Get("values").IsArray()) {
                return fail(where + " needs a name, times and values");
            }
            const tinygltf::Value& times = source.Get("times");
            const tinygltf::Value& values = source.Get("values");
            const std::size_t keys = times.ArrayLen();
            if (keys == 0 || values.ArrayLen() % keys != 0 || values.ArrayLen() / keys == 0 ||
                values.ArrayLen() / keys > 64) {
                return fail(where + ": its values do not match its times");
            }
            pb::VectorTrack track;
            track.set_name(source.Get("name").Get<std::string>());
            pb::Curve* curve = track.mutable_curve();
            curve->set_dimension(static_cast<std::uint32_t>(values.ArrayLen() / keys));
            const std::string interpolation = source.Get("interpolation").IsString()
                                                  ? source.Get("interpolation").Get<std::string>()
                                                  : "LINEAR";
            curve->set_interpolation(interpolation == "STEP" ? pb::Curve::STEP : pb::Curve::LINEAR);
            double previous = -std::numeric_limits<double>::infinity();
            for (std::size_t k = 0; k < keys; ++k) {
                double time = 0;
                if (!number(times.Get(static_cast<int>(k)), time) || time < previous) {
                    return fail(where + ": its times are not numbers in order");
                }
                previous = time;
                curve->add_knots(static_cast<float>(time));
                end = std::max(end, time);
            }
            for (std::size_t v = 0; v < values.ArrayLen(); ++v) {
                double value = 0;
                if (!number(values.Get(static_cast<int>(v)), value)) {
                    return fail(where + ": a value that is not a number");
                }
                curve->add_controls(static_cast<float>(value));
            }
            const std::string group =
                source.Get("group").IsString() ? source.Get("group").Get<std::string>() : "";
            vectorTracks.emplace_back(group, std::move(track));
        }
    }
    return true;
}

bool Converter::convertAnimation(int index, const std::vector<std::string>& modelNames,
                                 const std::vector<SceneSkeleton>& scenes) {
    const tinygltf::Animation& source = m_gltf.animations[static_cast<std::size_t>(index)];
    const std::string where = "animation " + std::to_string(index) + " ('" + source.name + "')";
    pb::Animation* animation = m_out->add_animations();
    animation->set_name(source.name.empty() ? "animation" + std::to_string(index) : source.name);
    double end = 0;
    std::vector<pb::TrackGroup> groups(modelNames.size());
    std::vector<bool> moved(modelNames.size(), false);
    for (std::size_t c = 0; c < source.channels.size(); ++c) {
        const tinygltf::AnimationChannel& channel = source.channels[c];
        const std::string what = where + ", channel " + std::to_string(c);
        if (channel.target_node < 0 || static_cast<std::size_t>(channel.target_node) >= m_gltf.nodes.size()) {
            return fail(what + " targets node " + std::to_string(channel.target_node));
        }
        int width = 0;
        if (channel.target_path == "translation") {
            width = 3;
        } else if (channel.target_path == "rotation") {
            width = 4;
        } else if (channel.target_path == "scale") {
            width = 9;
        } else {
            warn(what + ": '" + channel.target_path + "' is not carried");
            continue;
        }
        pb::Curve curve;
        if (!readSampler(source, channel.sampler, width, width == 9, curve, end, what)) {
            return false;
        }
        for (std::size_t m = 0; m < scenes.size(); ++m) {
            const int bone = scenes[m].bone_of_node[static_cast<std::size_t>(channel.target_node)];
            if (bone < 0) {
                continue;
            }
            const std::string& boneName = scenes[m].names[static_cast<std::size_t>(bone)];
            pb::TransformTrack* track = nullptr;
            for (pb::TransformTrack& existing : *groups[m].mutable_transform_tracks()) {
                if (existing.name() == boneName) {
                    track = &existing;
                }
            }
            if (track == nullptr) {
                track = groups[m].add_transform_tracks();
                track->set_name(boneName);
            }
            pb::Curve* target =
                width == 3 ? track->mutable_position()
                           : (width == 4 ? track->mutable_orientation() : track->mutable_scale_shear());
            *target = curve;
            moved[m] = true;
        }
    }
    std::vector<pb::TextTrack> textTracks;
    std::vector<std::pair<std::string, pb::VectorTrack>> vectorTracks;
    if (!readExtraTracks(source.extras, textTracks, vectorTracks, end, where)) {
        return false;
    }
    // Tracks of the model go to every model the channels move (to every model when they move none).
    const bool anyMoved = std::find(moved.begin(), moved.end(), true) != moved.end();
    const bool modelTracks =
        !textTracks.empty() || std::any_of(vectorTracks.begin(), vectorTracks.end(),
                                           [](const auto& track) { return track.first.empty(); });
    for (std::size_t m = 0; m < groups.size(); ++m) {
        const bool takes = moved[m] || (!anyMoved && modelTracks);
        if (!takes) {
            continue;
        }
        groups[m].set_name(modelNames[m]);
        for (const pb::TextTrack& track : textTracks) {
            *groups[m].add_text_tracks() = track;
        }
        for (const auto& [group, track] : vectorTracks) {
            if (group.empty()) {
                *groups[m].add_vector_tracks() = track;
            }
        }
        *m_out->add_track_groups() = std::move(groups[m]);
        animation->add_track_groups(m_out->track_groups_size() - 1);
    }
    // Tracks of a material go to a group named like it.
    std::map<std::string, int> named;
    for (const auto& [group, track] : vectorTracks) {
        if (group.empty()) {
            continue;
        }
        auto found = named.find(group);
        if (found == named.end()) {
            pb::TrackGroup* made = m_out->add_track_groups();
            made->set_name(group);
            animation->add_track_groups(m_out->track_groups_size() - 1);
            found = named.emplace(group, m_out->track_groups_size() - 1).first;
        }
        *m_out->mutable_track_groups(found->second)->add_vector_tracks() = track;
    }
    animation->set_duration(static_cast<float>(end));
    return true;
}

bool Converter::convert(pb::ModelFile& out) {
    m_out = &out;
    out.set_source_file_name(m_options.source_file_name);
    if (!gatherInverseBinds() || !convertMaterials()) {
        return false;
    }
    // A scene per model; without scenes, one model of every node that is nobody's child.
    std::vector<std::vector<int>> sceneRoots;
    std::vector<std::string> sceneNames;
    for (const tinygltf::Scene& scene : m_gltf.scenes) {
        sceneRoots.push_back(scene.nodes);
        sceneNames.push_back(scene.name);
    }
    if (sceneRoots.empty() && !m_gltf.nodes.empty()) {
        std::vector<bool> child(m_gltf.nodes.size(), false);
        for (const tinygltf::Node& node : m_gltf.nodes) {
            for (const int c : node.children) {
                if (c >= 0 && static_cast<std::size_t>(c) < child.size()) {
                    child[static_cast<std::size_t>(c)] = true;
                }
            }
        }
        std::vector<int> roots;
        for (std::size_t n = 0; n < child.size(); ++n) {
            if (!child[n]) {
                roots.push_back(static_cast<int>(n));
            }
        }
        sceneRoots.push_back(roots);
        sceneNames.emplace_back();
    }
    std::vector<SceneSkeleton> scenes(sceneRoots.size());
    std::vector<std::string> modelNames;
    std::set<std::string> taken;
    for (std::size_t s = 0; s < sceneRoots.size(); ++s) {
        std::string name = sceneNames[s];
        if (name.empty()) {
            name = s == 0 ? m_options.name : m_options.name + "_" + std::to_string(s);
        }
        if (taken.count(name) != 0) {
            name += "_" + std::to_string(s);
        }
        taken.insert(name);
        modelNames.push_back(name);
        pb::Skeleton* skeleton = out.add_skeletons();
        skeleton->set_name(name);
        if (!buildSkeleton(sceneRoots[s], *skeleton, scenes[s])) {
            return false;
        }
        pb::Model model;
        model.set_name(name);
        model.set_skeleton(static_cast<int>(s));
        if (!convertMeshes(static_cast<int>(s), scenes[s], model)) {
            return false;
        }
        if (s < m_gltf.scenes.size()) {
            convertExtras(m_gltf.scenes[s].extras, model);
        }
        *out.add_models() = std::move(model);
    }
    for (std::size_t a = 0; a < m_gltf.animations.size(); ++a) {
        if (!convertAnimation(static_cast<int>(a), modelNames, scenes)) {
            return false;
        }
    }
    convertExtras(m_gltf.extras, out);
    return true;
}

}  // namespace

GltfConverter::Result GltfConverter::convert(const std::uint8_t* data, std::size_t size,
                                             const Options& options) {
    Result result;
    if (data == nullptr || size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        result.error = "no glTF";
        return result;
    }
    tinygltf::TinyGLTF loader;
    FileAccess access(options.base_dir);
    loader.SetFsCallbacks({&fileExists, &expandFilePath, &readWholeFile, &writeWholeFile, &access});
    loader.SetImageLoader(&skipImage, nullptr);
    tinygltf::Model gltf;
    std::string error;
    std::string warning;
    const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    const bool loaded =
        binary ? loader.LoadBinaryFromMemory(&gltf, &error, &warning, data, static_cast<unsigned int>(size),
                                             options.base_dir)
               : loader.LoadASCIIFromString(&gltf, &error, &warning, reinterpret_cast<const char*>(data),
                                            static_cast<unsigned int>(size), options.base_dir);
    if (!warning.empty()) {
        result.warnings.push_back(warning);
    }
    if (!loaded) {
        result.error = error.empty() ? "not a glTF file" : error;
        while (!result.error.empty() && result.error.back() == '\n') {
            result.error.pop_back();
        }
        return result;
    }
    pb::ModelFile file;
    Converter converter(gltf, options, result);
    if (!converter.convert(file)) {
        return result;
    }
    std::string message;
    if (!engine::serialization::serializeToString(file, message) ||
        message.size() > static_cast<std::size_t>(engine::serialization::kTotalBytesLimit)) {
        result.error = "the model file would exceed 64 MiB";
        return result;
    }
    if (!os::model::encodeFile(message, options.encoding, result.file)) {
        result.error = "the model file could not be written";
        return result;
    }
    result.ok = true;
    return result;
}

GltfConverter::Result GltfConverter::convertFile(const std::string& path, os::model::FileEncoding encoding) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Result result;
        result.error = "cannot read '" + path + "'";
        return result;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    Options options;
    options.encoding = encoding;
    options.name = stem(path);
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::absolute(path, ignored).parent_path();
    options.base_dir = folder.string();
    options.source_file_name = std::filesystem::path(path).filename().string();
    return convert(bytes.data(), bytes.size(), options);
}

}  // namespace kr::tools
