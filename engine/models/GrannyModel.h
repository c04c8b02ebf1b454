#pragma once
// The engine's record of one model of a model file: the kit model, one record per animation, one
// entry per mesh and the billboard flag. The file resource builds one per model (GrannyFileResource,
// buildMetadata); skeleton resources keep copies.
//
// A copy never shares mesh bindings with its source: each record makes and frees its own, so a copy
// stays usable after its source is gone. The kit data the record points into lives as long as the
// file resource's kit file, which the record's owners keep alive.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace os::model {
struct Animation;
struct Bone;
class Curve;
struct Material;
struct Mesh;
class MeshBinding;
struct Model;
struct TextTrack;
struct TrackGroup;
struct VectorTrack;
}  // namespace os::model

namespace engine {

struct MaterialMapRecord;

class GrannyModel {
public:
    // Mesh entry flags.
    enum MeshFlags : std::uint32_t {
        Deformable = 1,           // bound to more than one bone
        HasOpacityMap = 2,        // its material map record has an opacity map
        SeparateOpacityMap = 4,   // ... and a diffuse map that is another one
        HasTextureAnimation = 8,  // an animation moves the texture coordinates of one of its maps
        Billboard = 16,           // its user-defined properties match the billboard pattern
    };

    static constexpr std::uint8_t kNoBone = 255;

    // The texture-coordinate tracks of one map material.
    struct UVAnimationRecord {
        const os::model::Material* material = nullptr;
        const os::model::VectorTrack* uvwOffset = nullptr;
        const os::model::VectorTrack* offsetU = nullptr;
        const os::model::VectorTrack* offsetV = nullptr;
        const os::model::VectorTrack* uvwTransform = nullptr;
    };

    struct AnimationRecord {
        const os::model::Animation* animation = nullptr;
        // The animation's track group for this model, or none.
        const os::model::TrackGroup* trackGroup = nullptr;
        // One value curve (or none) per bone of the skeleton; empty while no bone has one.
        std::vector<const os::model::Curve*> boneVisibility;
        const os::model::Curve* rootVisibility = nullptr;
        std::vector<UVAnimationRecord> uvAnimations;
    };

    struct MeshEntry {
        const os::model::Mesh* mesh = nullptr;
        // The mesh bound from the model's skeleton to itself; owned by the record.
        std::unique_ptr<os::model::MeshBinding> binding;
        // The skeleton index of the bone of each of the mesh's first four bone bindings; kNoBone where
        // there is none or the bone is not found.
        std::array<std::uint8_t, 4> boneIndices{kNoBone, kNoBone, kNoBone, kNoBone};
        const MaterialMapRecord* materialMap = nullptr;
        int index = -1;
        std::uint32_t flags = 0;
    };

    struct BoneLookup {
        bool found = false;
        int index = -1;
        const os::model::Bone* bone = nullptr;
    };

    GrannyModel();
    // The same kit model, animation records and mesh entries, with mesh bindings of its own.
    GrannyModel(const GrannyModel& other);
    GrannyModel& operator=(const GrannyModel&) = delete;
    virtual ~GrannyModel();

    // The first animation record of that name (byte for byte), or null.
    [[nodiscard]] const AnimationRecord* findAnimation(std::string_view name) const;
    [[nodiscard]] BoneLookup findBone(std::string_view name) const;
    [[nodiscard]] int boneCount() const;
    [[nodiscard]] bool hasVisibilityTracks() const;
    [[nodiscard]] bool hasTextureTracks() const;

    [[nodiscard]] static const std::string& animationName(const AnimationRecord& record);
    // The first text track of the record's track group, or null.
    [[nodiscard]] static const os::model::TextTrack* eventTrack(const AnimationRecord& record);
    [[nodiscard]] static const std::string& modelName(const GrannyModel& model);
    [[nodiscard]] static const std::string& kitObjectName(const os::model::Mesh& mesh);
    [[nodiscard]] static const std::string& kitObjectName(const os::model::Material& material);
    // The map material's texture file name, or "" when it has none.
    [[nodiscard]] static std::string textureFileNameOrEmpty(const os::model::Material& mapMaterial);

    const os::model::Model* model = nullptr;
    std::vector<AnimationRecord> animations;
    std::vector<MeshEntry> meshes;
    bool billboard = false;
};

}  // namespace engine
