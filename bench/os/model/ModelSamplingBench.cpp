// One frame of a skinned character: a chain of 32 bones with two animations crossfading (each bone
// moved by position and orientation curves of 30 keys), the model clock set, every control sampled
// and blended into a local pose, the world pose with its composites built, and the palette of a mesh
// bound to all 32 bones written. The baseline builds the same world pose and palette from a local pose
// sampled beforehand, so "vs_pose_only" is what sampling and blending cost on top of the matrix work,
// both measured in the same run. "allocs/frame" counts heap allocations in the measured frames
// (expected 0: drawing a frame allocates nothing in steady state).

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"
#include "bench/support/Alternating.h"
#include "engine/serialization/protobuf/model.pb.h"
#include "os/model/File.h"
#include "os/model/FileContainer.h"
#include "os/model/LocalPose.h"
#include "os/model/MeshBinding.h"
#include "os/model/ModelInstance.h"
#include "os/model/WorldPose.h"

namespace {

namespace pb = engine::serialization::protobuf::model;

constexpr int kBones = 32;
constexpr int kKeys = 30;

void addCurve(pb::Curve* curve, int dimension, int phase) {
    curve->set_dimension(static_cast<std::uint32_t>(dimension));
    for (int k = 0; k < kKeys; ++k) {
        curve->add_knots(static_cast<float>(k) / 30.0f);
        const float angle = 0.1f * static_cast<float>(k + phase);
        if (dimension == 4) {
            curve->add_controls(0);
            curve->add_controls(0);
            curve->add_controls(std::sin(angle / 2));
            curve->add_controls(std::cos(angle / 2));
        } else {
            curve->add_controls(0.01f * static_cast<float>(k));
            curve->add_controls(1);
            curve->add_controls(0);
        }
    }
}

std::unique_ptr<os::model::File> characterFile() {
    pb::ModelFile file;
    pb::Skeleton* skeleton = file.add_skeletons();
    pb::Mesh* mesh = file.add_meshes();
    mesh->set_name("body");
    mesh->set_vertex_count(3);
    for (int i = 0; i < 9; ++i) {
        mesh->add_positions(static_cast<float>(i));
    }
    for (int b = 0; b < kBones; ++b) {
        pb::Bone* bone = skeleton->add_bones();
        bone->set_name("bone" + std::to_string(b));
        bone->set_parent(b - 1);
        mesh->add_bone_bindings()->set_bone_name(bone->name());
    }
    pb::Model* model = file.add_models();
    model->set_name("character");
    model->set_skeleton(0);
    model->add_meshes(0);
    for (int a = 0; a < 2; ++a) {
        pb::TrackGroup* group = file.add_track_groups();
        group->set_name("character");
        for (int b = 0; b < kBones; ++b) {
            pb::TransformTrack* track = group->add_transform_tracks();
            track->set_name("bone" + std::to_string(b));
            addCurve(track->mutable_position(), 3, a * 7 + b);
            addCurve(track->mutable_orientation(), 4, a * 7 + b);
        }
        pb::Animation* animation = file.add_animations();
        animation->set_name(a == 0 ? "walk" : "run");
        animation->set_duration(1);
        animation->add_track_groups(a);
    }
    std::string message;
    file.SerializePartialToString(&message);
    std::string bytes;
    if (!os::model::encodeFile(message, os::model::FileEncoding::Plain, bytes)) {
        return nullptr;
    }
    return os::model::File::read(bytes.data(), bytes.size());
}

void BM_SkinnedFrame(benchmark::State& state) {
    const std::unique_ptr<os::model::File> file = characterFile();
    if (!file) {
        state.SkipWithError("the character file does not read");
        return;
    }
    const os::model::Model& model = file->info().models[0];
    os::model::ModelInstance instance(model);
    for (const os::model::Animation& animation : file->info().animations) {
        os::model::Control* control = instance.playAnimation(0, animation);
        control->setLoopCount(0);
        control->easeIn(1000, false);
    }
    const os::model::MeshBinding binding(*model.meshes[0], *model.skeleton, *model.skeleton);
    os::model::LocalPose local(kBones);
    os::model::LocalPose sampled(kBones);
    os::model::WorldPose world(kBones);
    std::vector<os::model::Matrix3x4> palette(kBones);
    instance.setClock(0.37f);
    instance.sampleAnimations(0, kBones, sampled);
    float clock = 0;
    std::uint64_t allocations = 0;
    std::uint64_t frames = 0;
    const kr::bench::AlternatingTimes times = kr::bench::alternate(
        state,
        [&] {
            const std::uint64_t before = kr::bench::allocationCount();
            clock += 1.0f / 60;
            instance.setClock(clock);
            instance.sampleAnimationsAccelerated(kBones, nullptr, local, world);
            os::model::buildIndexedComposites3x4(world, binding.toBoneIndices(), palette);
            benchmark::DoNotOptimize(palette.data());
            allocations += kr::bench::allocationCount() - before;
            ++frames;
        },
        [&] {
            os::model::buildWorldPose(*model.skeleton, 0, kBones, sampled, nullptr, world);
            os::model::buildIndexedComposites3x4(world, binding.toBoneIndices(), palette);
            benchmark::DoNotOptimize(palette.data());
        });
    state.counters["vs_pose_only"] = times.second > 0 ? times.first / times.second : 0;
    state.counters["allocs/frame"] =
        frames > 0 ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
}

BENCHMARK(BM_SkinnedFrame);

}  // namespace
