/*
 * Holds the copying and lookup side of a model record whose fields are public and filled in by
 * others. The lookups are linear scans or are passed on to the kit skeleton, and they report a
 * miss through null, false or a default value. The copy constructor is the one place here that
 * makes anything: it rebuilds the mesh bindings, while the kit pointers are copied as they are.
 * The kit data must therefore outlive the source and its copies alike.
 */
#include "engine/models/GrannyModel.h"

#include "engine/models/GrannyFileResource.h"
#include "os/model/Animation.h"
#include "os/model/Material.h"
#include "os/model/Mesh.h"
#include "os/model/MeshBinding.h"
#include "os/model/Model.h"
#include "os/model/Skeleton.h"
#include "os/model/TrackGroup.h"

namespace engine {

GrannyModel::GrannyModel() = default;

// Entries are copied field by field because the unique_ptr binding makes MeshEntry uncopyable. The
// loop reads this record's own model, which the initializer list has already set.
GrannyModel::GrannyModel(const GrannyModel& other)
    : model(other.model), animations(other.animations), billboard(other.billboard) {
    meshes.reserve(other.meshes.size());
    for (const MeshEntry& source : other.meshes) {
        MeshEntry entry;
        entry.mesh = source.mesh;
        entry.boneIndices = source.boneIndices;
        entry.materialMap = source.materialMap;
        entry.index = source.index;
        entry.flags = source.flags;
        // Without a mesh, a model or a skeleton there is nothing to bind, so the copied entry
        // keeps a null binding even if the source had one.
        if (entry.mesh != nullptr && model != nullptr && model->skeleton != nullptr) {
            entry.binding =
                std::make_unique<os::model::MeshBinding>(*entry.mesh, *model->skeleton, *model->skeleton);
        }
        meshes.push_back(std::move(entry));
    }
}

GrannyModel::~GrannyModel() = default;

// The pointer returned points into the animations vector, so adding or removing records can
// invalidate it.
const GrannyModel::AnimationRecord* GrannyModel::findAnimation(std::string_view name) const {
    for (const AnimationRecord& record : animations) {
        if (record.animation != nullptr && record.animation->name == name) {
            return &record;
        }
    }
    return nullptr;
}

GrannyModel::BoneLookup GrannyModel::findBone(std::string_view name) const {
    BoneLookup lookup;
    // A miss returns the defaults: found false, index -1 and a null bone.
    if (model == nullptr || model->skeleton == nullptr) {
        return lookup;
    }
    if (const std::optional<int> index = model->skeleton->findBone(name)) {
        lookup.found = true;
        lookup.index = *index;
        lookup.bone = &model->skeleton->bones[static_cast<std::size_t>(*index)];
    }
    return lookup;
}

int GrannyModel::boneCount() const {
    return model != nullptr && model->skeleton != nullptr ? model->skeleton->boneCount() : 0;
}

bool GrannyModel::hasVisibilityTracks() const {
    for (const AnimationRecord& record : animations) {
        if (record.rootVisibility != nullptr || !record.boneVisibility.empty()) {
            return true;
        }
    }
    return false;
}

bool GrannyModel::hasTextureTracks() const {
    for (const AnimationRecord& record : animations) {
        if (!record.uvAnimations.empty()) {
            return true;
        }
    }
    return false;
}

// The record's animation must not be null; findAnimation returns only records for which this
// holds.
const std::string& GrannyModel::animationName(const AnimationRecord& record) {
    return record.animation->name;
}

const os::model::TextTrack* GrannyModel::eventTrack(const AnimationRecord& record) {
    if (record.trackGroup == nullptr || record.trackGroup->text_tracks.empty()) {
        return nullptr;
    }
    return &record.trackGroup->text_tracks.front();
}

// Needs a record whose kit model is set, since the pointer is followed unchecked.
const std::string& GrannyModel::modelName(const GrannyModel& model) {
    return model.model->name;
}

const std::string& GrannyModel::kitObjectName(const os::model::Mesh& mesh) {
    return mesh.name;
}

const std::string& GrannyModel::kitObjectName(const os::model::Material& material) {
    return material.name;
}

std::string GrannyModel::textureFileNameOrEmpty(const os::model::Material& mapMaterial) {
    return GrannyFileResource::textureFileName(mapMaterial).value_or("");
}

}  // namespace engine
