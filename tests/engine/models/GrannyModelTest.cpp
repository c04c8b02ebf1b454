/*
 * Checks the view of a single model that a model file resource builds: lookups by name, copying,
 * and the class registry's records of the skeleton classes. No model file is read from disk: a
 * protobuf message is filled in, encoded to bytes, read back and turned into models by
 * buildMetadata, and the first two tests work on model 0 of the result. The registry test needs no
 * model and only reads the shared class records.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/casting/ClassInfo.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/GrannyModel.h"
#include "engine/resources/Resource.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/actions/Action.h"
#include "os/model/File.h"
#include "os/model/MeshBinding.h"
#include "tests/support/ModelFiles.h"

namespace {

namespace pb = kr::test::modelpb;
using engine::GrannyFileResource;
using engine::GrannyModel;

// Two animations named "walk", one "run" without a track group for the model, a mesh on two bones.
std::shared_ptr<GrannyFileResource> walkingFile() {
    pb::ModelFile file = kr::test::chainModelFile({"Root", "Arm"});
    // Has to come before the copy below, which carries the name over and so makes the duplicate.
    file.mutable_animations(0)->set_name("walk");
    // Two text tracks give eventTrack a choice; the test expects the first in stored order.
    pb::TextTrack* events = file.mutable_track_groups(0)->add_text_tracks();
    events->set_name("first");
    file.mutable_track_groups(0)->add_text_tracks()->set_name("second");
    *file.add_animations() = file.animations(0);
    pb::Animation* run = file.add_animations();
    run->set_name("run");
    kr::test::addMesh(file, "body", 3, {"Root", "Arm"});
    // A model refers to its meshes by their index in the file; body is the first one, hence 0.
    file.mutable_models(0)->add_meshes(0);
    pb::Material* map = file.add_materials();
    map->set_name("map");
    // Only this material gets the member that textureFileNameOrEmpty looks for; "bare" goes
    // without, for the empty result.
    pb::ExtendedData::Member* member = map->mutable_extended_data()->add_members();
    member->set_name("fileTextureName");
    member->set_string_value("maps/stone.png");
    file.add_materials()->set_name("bare");
    const std::string bytes = kr::test::encodeModelFile(file);
    auto resource =
        std::make_shared<GrannyFileResource>(os::model::File::read(bytes.data(), bytes.size()), nullptr);
    // EXPECT and not ASSERT, as a fatal gtest assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(resource->buildMetadata());
    return resource;
}

TEST(GrannyModelTest, LooksUpInStoredOrder) {
    const auto file = walkingFile();
    const GrannyModel& model = *file->getModels()[0];
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(model.animations.size(), 2u) << "run has no track group for the model";
    // Both entries are called "walk", so only the address tells that the first one was returned.
    EXPECT_EQ(model.findAnimation("walk"), &model.animations[0]);
    EXPECT_EQ(model.findAnimation("run"), nullptr);
    EXPECT_EQ(model.findAnimation("Walk"), nullptr);
    EXPECT_EQ(GrannyModel::animationName(model.animations[1]), "walk");
    ASSERT_NE(GrannyModel::eventTrack(model.animations[0]), nullptr);
    EXPECT_EQ(GrannyModel::eventTrack(model.animations[0])->name, "first");
    const GrannyModel::BoneLookup arm = model.findBone("Arm");
    EXPECT_TRUE(arm.found);
    // Bones count from 0 in the order given to chainModelFile: Root is 0, Arm is 1.
    EXPECT_EQ(arm.index, 1);
    EXPECT_EQ(arm.bone->name, "Arm");
    EXPECT_FALSE(model.findBone("arm").found);
    EXPECT_EQ(model.boneCount(), 2);
    EXPECT_FALSE(model.hasVisibilityTracks());
    EXPECT_FALSE(model.hasTextureTracks());
    EXPECT_EQ(GrannyModel::modelName(model), "m");
    EXPECT_EQ(GrannyModel::kitObjectName(*model.meshes[0].mesh), "body");
    const auto& materials = file->getFileInfo().materials;
    EXPECT_EQ(GrannyModel::kitObjectName(materials[0]), "map");
    EXPECT_EQ(GrannyModel::textureFileNameOrEmpty(materials[0]), "maps/stone.png");
    EXPECT_EQ(GrannyModel::textureFileNameOrEmpty(materials[1]), "");

    // A default-constructed model has to answer these queries with null, zero or false.
    const GrannyModel empty;
    EXPECT_EQ(empty.findAnimation("walk"), nullptr);
    EXPECT_FALSE(empty.findBone("Root").found);
    EXPECT_EQ(empty.boneCount(), 0);
    EXPECT_FALSE(empty.hasVisibilityTracks());
    EXPECT_FALSE(empty.hasTextureTracks());
}

TEST(GrannyModelTest, CopiesMakeMeshBindingsOfTheirOwn) {
    const auto file = walkingFile();
    const GrannyModel& source = *file->getModels()[0];
    // On the heap, so that it can be destroyed in mid-test while the second copy lives on.
    auto first = std::make_unique<GrannyModel>(source);
    const GrannyModel second(source);
    ASSERT_EQ(first->meshes.size(), 1u);
    EXPECT_NE(first->meshes[0].binding.get(), source.meshes[0].binding.get());
    EXPECT_NE(first->meshes[0].binding.get(), second.meshes[0].binding.get());
    // Unlike the binding pointers, these have to compare equal after the copy.
    EXPECT_EQ(first->meshes[0].materialMap, source.meshes[0].materialMap);
    EXPECT_EQ(first->meshes[0].boneIndices, source.meshes[0].boneIndices);
    EXPECT_EQ(first->meshes[0].flags, source.meshes[0].flags);
    EXPECT_EQ(first->animations.size(), 2u);
    EXPECT_EQ(first->model, source.model);
    first.reset();
    // The other copy's binding is its own and still there (ASan would see it otherwise).
    EXPECT_EQ(second.meshes[0].binding->boneCount(), 2);
    // The mesh lists its bones as Root, Arm and the skeleton holds them in the same order, so mesh
    // bone 1 maps to skeleton bone 1.
    EXPECT_EQ(second.meshes[0].binding->toBoneIndices()[1], 1);
}

TEST(GrannyModelTest, TheClassTreeNamesTheBasicSkeletonTypes) {
    const auto& registry = engine::casting::class_registry::instance();
    // Each row is a class and its direct base: BasicSkeletonMeshWithVisibilityActor has to name
    // BasicSkeletonMeshActor, not the ActorBase above that.
    const std::vector<std::pair<std::string, std::string>> classes = {
        {"engine::BasicSkeletonInstance", "engine::Resource"},
        {"engine::BasicSkeletonActor", "engine::ActorBase"},
        {"engine::BasicSkeletonAnimationAction", "engine::actions::Action"},
        {"engine::BasicSkeletonMeshActor", "engine::ActorBase"},
        {"engine::BasicSkeletonMeshWithVisibilityActor", "engine::BasicSkeletonMeshActor"},
        {"engine::BasicSkeletonAttachmentActor", "engine::ActorBase"},
        {"engine::GrannyFileResource", "engine::Resource"},
    };
    for (const auto& [name, base] : classes) {
        const engine::casting::class_info* record = registry.findByName(name);
        ASSERT_NE(record, nullptr) << name;
        ASSERT_NE(record->m_base, nullptr);
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(record->m_base->m_name, base.c_str()) << name;
    }
}

}  // namespace
