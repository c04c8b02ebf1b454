// Model files ("gr2", "gr2c"): whatever the bytes, the kit either refuses them or gives a file whose
// every record can be used as the engine uses it: models instanced and sampled with every animation,
// meshes copied into a skinning layout and bound, curves evaluated, the engine's model records built
// over it, and every model's meshes built as the loader builds them (skeleton mesh sources of two
// layouts with their proxies, the rest pose, static meshes, static batches) into recording buffers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/models/GrannyFileResource.h"
#include "engine/models/GrannyMeshBuilder.h"
#include "engine/models/SkeletonMeshResource.h"
#include "engine/models/SkeletonMeshSource.h"
#include "engine/models/SkeletonResource.h"
#include "engine/resources/Resources.h"
#include "os/model/File.h"
#include "os/model/LocalPose.h"
#include "os/model/MeshBinding.h"
#include "os/model/ModelInstance.h"
#include "os/model/SparseBoneArray.h"
#include "os/model/WorldPose.h"

namespace {

void exercise(const os::model::FileInfo& info) {
    const os::model::VertexLayout layout = {
        {os::model::MemberType::Real32, os::model::kPositionMember, 3, 0},
        {os::model::MemberType::Real32, os::model::kTextureCoordinates0Member, 2, 12},
        {os::model::MemberType::NormalUInt16, os::model::kBoneWeightsMember, 2, 20},
        {os::model::MemberType::UInt16, os::model::kBoneIndicesMember, 2, 24},
        {os::model::MemberType::End, "", 0, 2147483647},
    };
    for (const os::model::Mesh& mesh : info.meshes) {
        std::vector<std::uint8_t> vertices(static_cast<std::size_t>(mesh.vertexCount()) * 28);
        if (mesh.copyVertices(layout, 28, vertices.data(), vertices.size()) &&
            !os::model::normalizeBoneWeights(mesh.vertexCount(), layout, 28, vertices.data(),
                                             vertices.size())) {
            __builtin_trap();
        }
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(mesh.indexCount()) * 4);
        (void)mesh.copyIndices(4, indices.data(), indices.size());
        (void)mesh.copyIndices(2, indices.data(), indices.size());
    }
    for (const os::model::Model& model : info.models) {
        const os::model::Skeleton& skeleton = *model.skeleton;
        const int bones = skeleton.boneCount();
        os::model::ModelInstance instance(model);
        for (const os::model::Animation& animation : info.animations) {
            if (os::model::Control* control = instance.playAnimation(0, animation)) {
                control->setLoopCount(0);
                control->easeIn(0.5f, false);
            }
        }
        os::model::LocalPose local(bones);
        os::model::WorldPose world(bones);
        for (const float clock : {0.0f, 0.3f, 1.7f, 1e6f}) {
            instance.setClock(clock);
            instance.sampleAnimationsAccelerated(bones, nullptr, local, world);
        }
        std::vector<int> sparse(static_cast<std::size_t>(bones));
        std::vector<int> reverse(static_cast<std::size_t>(bones));
        if (bones > 0 && os::model::buildSparseBoneArray(skeleton, bones - 1, sparse, reverse) > 0) {
            (void)os::model::worldMatrixOfBone(skeleton, bones - 1, local, nullptr, reverse);
        }
        for (const os::model::Mesh* mesh : model.meshes) {
            const os::model::MeshBinding binding(*mesh, skeleton, skeleton);
            std::vector<os::model::Matrix3x4> palette(static_cast<std::size_t>(binding.boneCount()));
            os::model::buildIndexedComposites3x4(world, binding.toBoneIndices(), palette);
        }
    }
    std::array<float, 9> values{};
    for (const os::model::TrackGroup& group : info.track_groups) {
        for (const os::model::VectorTrack& track : group.vector_tracks) {
            track.value_curve.evaluate(0.5f, values);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<os::model::File> file = os::model::File::read(data, size);
    if (!file) {
        return 0;
    }
    exercise(file->info());
    const auto resource = std::make_shared<engine::GrannyFileResource>(std::move(file), nullptr);
    if (resource->buildMetadata()) {
        static const engine::VertexDescription wide = engine::VertexDescription::fromString(
            "vertex<f32,3>|normal<i16,3>|color<u8,4>|tex_coord2<u32,2>|bone_weights<u8,4>|bone_indices<u8,"
            "4>");
        std::vector<const engine::GrannyFileResource::ModelWithMetadata*> models;
        for (const auto& model : resource->getModels()) {
            const engine::GrannyModel& record = *model;
            const engine::GrannyModel copy(record);
            (void)copy.hasVisibilityTracks();
            models.push_back(model.get());
            if (const auto skeleton = resource->getSkeletonResource(record)) {
                skeleton->ensureRestWorldPose(nullptr);
                for (const engine::VertexDescription* layout :
                     {&engine::SkeletonResource::defaultVertexDescription(), &wide}) {
                    if (const auto source = skeleton->getMeshSource(*layout)) {
                        for (std::size_t m = 0; m < record.meshes.size(); ++m) {
                            if (const auto proxy = source->getMeshProxy(static_cast<int>(m))) {
                                (void)proxy->getBounds();
                            }
                        }
                    }
                }
            }
            (void)resource->getStaticMeshResource(record);
        }
        (void)resource->buildStaticBatchMeshes(models, engine::GrannyMeshBuilder::staticLayout());
    }
    // The manager watches what was built weakly; forget it once it is gone.
    engine::Resources::instance().pruneInstances();
    return 0;
}
