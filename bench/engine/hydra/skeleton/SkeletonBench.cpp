// A crowd of skinned characters in an entity world: 100 characters of 32 bones, each crossfading
// between two looping animations (every bone moved by position and orientation curves of 30 keys),
// eight skinned meshes of four bones each (a mesh binds four bones at most), drawn by the ES 2.0 built-in
// opaque material on the headless context. One frame is the world's step (clocks, events, completions, the
// render system's capture and the pose pass, which samples, blends and builds the palettes at the
// interpolated time), the skeleton sub-system's camera pass into the render list, and the draws, ended by
// glFinish.
//
// The baseline, in the same run, is the model kit alone doing the same sampling, blending and palette
// work for 100 model instances, without the world, the components or the draws: "vs_kit_only" is the
// frame's time over the baseline's. "us/character" is the frame's time over 100; "allocs/frame" the
// operator-new calls of a frame (the goal: none in steady state), "skeleton_allocs/frame" those of
// the world step and the camera pass alone, "execute_allocs/frame" those of the renderer's execution
// of the recorded batch.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"
#include "bench/support/Alternating.h"
#include "engine/core/URI.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonComponentSystem.h"
#include "engine/hydra/skeleton/SkeletonRenderComponent.h"
#include "engine/hydra/skeleton/SkeletonRenderComponentSubSystem.h"
#include "engine/hydra/skeleton/SkeletonResourceInstance.h"
#include "engine/math/Matrix3.h"
#include "engine/math/Matrix4.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/SkeletonResource.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Material.h"
#include "engine/resources/Resources.h"
#include "engine/serialization/protobuf/model.pb.h"
#include "os/display/HeadlessGLContext.h"
#include "os/model/File.h"
#include "os/model/FileContainer.h"
#include "os/model/LocalPose.h"
#include "os/model/MeshBinding.h"
#include "os/model/ModelInstance.h"
#include "os/model/WorldPose.h"
#include "tests/support/FolderArchonDb.h"

namespace {

namespace pb = engine::serialization::protobuf::model;
namespace r = engine::renderer;

// Ten rows of ten characters. The kit baseline makes the same number of instances, and
// us/character divides by this count, so changing it keeps the two sides comparable.
constexpr int kCharacters = 100;
constexpr int kBones = 32;
constexpr int kKeys = 30;
constexpr int kBonesPerMesh = 4;
// 32 / 4 gives 8 meshes. The bone count has to stay a multiple of four, since the division would
// otherwise drop the remainder and leave the last bones of the chain without a mesh.
constexpr int kMeshes = kBones / kBonesPerMesh;
constexpr int kVertices = 12;
constexpr int kSize = 256;

// Appends kKeys knots spaced 1/30 s apart, from 0 to 29/30, so that they fit the one-second
// duration given to the animations. Each knot gets as many controls as the dimension says: four
// for an orientation, three for a position.
void addCurve(pb::Curve* curve, int dimension, int phase) {
    curve->set_dimension(static_cast<std::uint32_t>(dimension));
    for (int k = 0; k < kKeys; ++k) {
        curve->add_knots(static_cast<float>(k) / 30.0F);
        const float angle = 0.1F * static_cast<float>(k + phase);
        // The four controls are a quaternion in x, y, z, w order that turns about z, of unit
        // length because sine and cosine take the same half angle. With phase 10, key 0 has angle
        // 1.0 and stores (0, 0, sin 0.5, cos 0.5). The phase shifts the turn alone; the position
        // branch doesn't use it.
        if (dimension == 4) {
            curve->add_controls(0);
            curve->add_controls(0);
            curve->add_controls(std::sin(angle / 2));
            curve->add_controls(std::cos(angle / 2));
        } else {
            curve->add_controls(0.01F * static_cast<float>(k));
            curve->add_controls(0.05F);
            curve->add_controls(0);
        }
    }
}

// Builds the character in memory as a protobuf message and encodes it as a model file, so the
// benchmark needs no asset on disk. Tracks and mesh bindings refer to bones by name, so "bone"
// plus the number has to be spelled alike in the skeleton, the bindings and the tracks. Meshes,
// the skeleton and track groups are referred to by their index in the file.
std::string characterBytes() {
    pb::ModelFile file;
    pb::Skeleton* skeleton = file.add_skeletons();
    skeleton->set_name("character");
    for (int b = 0; b < kBones; ++b) {
        pb::Bone* bone = skeleton->add_bones();
        bone->set_name("bone" + std::to_string(b));
        // Bone 0 gets parent -1 and is the root; each later bone hangs from the one before it,
        // which makes a single chain 32 deep.
        bone->set_parent(b - 1);
    }
    // A mesh binds at most four bones: one mesh for every four bones of the chain.
    for (int m = 0; m < kMeshes; ++m) {
        pb::Mesh* mesh = file.add_meshes();
        mesh->set_name("part" + std::to_string(m));
        mesh->set_vertex_count(kVertices);
        mesh->set_influences(2);
        for (int v = 0; v < kVertices; ++v) {
            mesh->add_positions(0.01F * static_cast<float>(v % 3));
            // Three vertices share a row and a main bone. For mesh 2, vertex 7, the row is 2 * 4 +
            // 7 / 3 = 10, so y is 0.5.
            const int row = (m * kBonesPerMesh) + (v / 3);
            mesh->add_positions(0.05F * static_cast<float>(row));
            mesh->add_positions(0);
            const int bone = (v / 3) % kBonesPerMesh;
            mesh->add_bone_indices(static_cast<std::uint32_t>(bone));
            // Bone indices count within the mesh's own four bindings, not within the skeleton.
            // Vertex 7 uses bindings 2 and 3; vertices 9 to 11 use 3 and wrap round to 0, which
            // keeps the index below four. The two weights add up to 1.
            mesh->add_bone_indices(static_cast<std::uint32_t>((bone + 1) % kBonesPerMesh));
            mesh->add_bone_weights(0.75F);
            mesh->add_bone_weights(0.25F);
        }
        for (int i = 0; i < kVertices; ++i) {
            mesh->add_indices(static_cast<std::uint32_t>(i));
        }
        mesh->add_triangle_groups()->set_triangle_count(kVertices / 3);
        for (int b = 0; b < kBonesPerMesh; ++b) {
            // Mesh 2 binds bone8 to bone11, in the order that its vertices' indices 0 to 3 count.
            mesh->add_bone_bindings()->set_bone_name("bone" + std::to_string(m * kBonesPerMesh + b));
        }
    }
    pb::Model* model = file.add_models();
    model->set_name("character");
    model->set_skeleton(0);
    for (int m = 0; m < kMeshes; ++m) {
        model->add_meshes(m);
    }
    for (int a = 0; a < 2; ++a) {
        pb::TrackGroup* group = file.add_track_groups();
        group->set_name("character");
        for (int b = 0; b < kBones; ++b) {
            pb::TransformTrack* track = group->add_transform_tracks();
            track->set_name("bone" + std::to_string(b));
            // The phase differs by bone and by animation: bone 5 gets 5 in "walk" and 12 in "run",
            // so a blend of the two mixes orientations that really differ.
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
        return {};
    }
    return bytes;
}

void BM_SkeletonCrowdFrame(benchmark::State& state) {
    std::string error;
    os::display::GLContextOptions options;
    options.width = kSize;
    options.height = kSize;
    // The context is declared ahead of the renderer and the world, so it is destroyed after them,
    // and it has to be current before any GL work below.
    const auto context = os::display::HeadlessGLContext::create(options, error);
    if (!context || !context->makeCurrent()) {
        state.SkipWithError(("no headless GL context: " + error).c_str());
        return;
    }
    engine::Resources& resources = engine::Resources::instance();
    if (!kr::test::FolderArchonDb::mountFolder("engine", std::string(KR_SOURCE_DIR) + "/demo/engine")) {
        state.SkipWithError("the engine package does not mount");
        return;
    }
    engine::OpenGLShaderMaterialLoader::instance().installBuiltinLoaders(resources);
    const std::string bytes = characterBytes();
    auto kit = os::model::File::read(bytes.data(), bytes.size());
    if (!kit) {
        state.SkipWithError("the character file does not read");
        return;
    }
    auto file = std::make_shared<engine::GrannyFileResource>(std::move(kit), nullptr);
    if (!file->buildMetadata() || file->getModels().empty()) {
        state.SkipWithError("the character file has no model");
        return;
    }
    // This reference is held to the end of the function: the components are given the raw pointer,
    // and the kit's instances are built on the model inside it.
    const std::shared_ptr<engine::SkeletonResource> skeleton =
        file->getSkeletonResource(*file->getModels()[0]);

    auto world = std::make_unique<engine::hydra::World>();
    world->initialize();
    world->created();
    auto* const system = static_cast<engine::hydra::SkeletonComponentSystem*>(
        world->addComponentSystem(std::make_unique<engine::hydra::SkeletonComponentSystem>()));
    engine::hydra::SkeletonRenderComponentSubSystem* const sub = system->getRenderSubSystem();
    if (sub == nullptr) {
        state.SkipWithError("the world draws no skeletons");
        return;
    }
    engine::hydra::AnimationOptions looping;
    looping.loop_count = 0;
    for (int c = 0; c < kCharacters; ++c) {
        engine::hydra::GameObject* const object = world->createGameObject().get();
        const int row = c / 10;
        // Character 37 stands in column 7, row 3, at (0.35, -0.25). The grid runs from -0.7 to
        // 0.65 both ways, inside the -1 to 1 clip range that the identity view and projection
        // leave unchanged.
        object->ensureTransform()->setLocalPosition(Vector3<float>(
            0.15F * static_cast<float>(c % 10) - 0.7F, 0.15F * static_cast<float>(row) - 0.7F, 0));
        auto* const character = object->addComponent<engine::hydra::SkeletonComponent>(skeleton.get());
        (void)object->addComponent<engine::hydra::SkeletonRenderComponent>();
        (void)character->play("walk", looping);
        // A fade long enough to blend both animations in every measured frame.
        (void)character->crossfade("run", looping, 1000.0F);
        // Staggers the crowd over the one-second animations, from 0 to 0.99 s, so the characters
        // don't all sample the same moment.
        character->getInstance()->setClock(0.01F * static_cast<float>(c));
    }
    const float dt = world->getDt();

    // The kit's own work for the same crowd.
    const os::model::Model& model = *skeleton->getModel().model;
    std::vector<std::unique_ptr<os::model::ModelInstance>> instances;
    for (int c = 0; c < kCharacters; ++c) {
        instances.push_back(std::make_unique<os::model::ModelInstance>(model));
        // Plays both animations on every instance with a long ease-in, so the baseline samples and
        // blends two animations per character as the world does.
        for (const os::model::Animation& animation : file->getFileInfo().animations) {
            os::model::Control* const control = instances.back()->playAnimation(0, animation);
            control->setLoopCount(0);
            (void)control->easeIn(1000, false);
        }
    }
    os::model::LocalPose local(kBones);
    os::model::WorldPose pose(kBones);
    // Room for one mesh's four matrices. The palette, like the local and world poses above, is
    // scratch space that the next mesh or instance overwrites.
    std::vector<os::model::Matrix3x4> palette(static_cast<std::size_t>(kBonesPerMesh));

    r::RenderPassState pass;
    const engine::Matrix4 identity;
    // Copies as many bytes as the destination holds, so Matrix4 has to keep its elements
    // contiguous and be at least that large.
    std::memcpy(pass.transforms.projection, &identity, sizeof pass.transforms.projection);
    std::memcpy(pass.transforms.view, &identity, sizeof pass.transforms.view);
    std::vector<r::RenderQueueEntry*> list;
    list.reserve(kCharacters);
    r::RenderBatch batch;
    r::OpenGLES20Renderer renderer;
    const engine::Matrix3 billboard;
    float kitClock = 0;
    std::uint64_t allocations = 0;
    std::uint64_t skeletonAllocations = 0;
    std::uint64_t executeAllocations = 0;
    std::uint64_t frames = 0;
    std::size_t drawn = 0;
    // Warm up: the filing, the first palettes and the renderer's programs.
    for (int i = 0; i < 3; ++i) {
        world->tick(dt);
        list.clear();
        sub->render(list, pass, billboard, 1.0F);
    }
    // Takes two callables, the whole frame first and the kit's work second, and returns their
    // times in that order. Both advance by the same dt.
    const kr::bench::AlternatingTimes times = kr::bench::alternate(
        state,
        [&] {
            const std::uint64_t before = kr::bench::allocationCount();
            world->tick(dt);
            // Clearing keeps the vector's capacity, so refilling the list needs no new memory once
            // it has grown enough.
            list.clear();
            sub->render(list, pass, billboard, 1.0F);
            skeletonAllocations += kr::bench::allocationCount() - before;
            batch.reset();
            (void)batch.push(r::BindDefaultFramebufferCommand{});
            r::ViewportCommand viewport;
            viewport.width = kSize;
            viewport.height = kSize;
            (void)batch.push(viewport);
            r::ClearCommand clear;
            clear.clear_color = 1;
            clear.clear_depth = 1;
            clear.depth = 1.0F;
            (void)batch.push(clear);
            // The first entry's material records the draws of the whole list, which relies on all
            // characters sharing one material. The check is needed because front() on an empty
            // vector is undefined.
            if (!list.empty()) {
                list.front()->material->render(batch, pass, list);
            }
            const std::uint64_t recorded = kr::bench::allocationCount();
            renderer.execute(batch);
            executeAllocations += kr::bench::allocationCount() - recorded;
            // Waits until GL has finished the frame's commands, so that the measured time includes
            // the drawing and not just its submission.
            glFinish();
            drawn = list.size();
            allocations += kr::bench::allocationCount() - before;
            ++frames;
        },
        [&] {
            kitClock += dt;
            for (const auto& instance : instances) {
                instance->setClock(kitClock);
                instance->sampleAnimationsAccelerated(kBones, nullptr, local, pose);
                for (const engine::GrannyModel::MeshEntry& mesh : skeleton->getModel().meshes) {
                    // Turns the pose just sampled into the mesh's palette, using the binding's map
                    // from the mesh's bones to the skeleton's.
                    os::model::buildIndexedComposites3x4(pose, mesh.binding->toBoneIndices(), palette);
                    benchmark::DoNotOptimize(palette.data());
                }
            }
        });
    state.counters["vs_kit_only"] = times.second > 0 ? times.first / times.second : 0;
    // The time is a total in seconds over all frames: 0.5 s over 250 frames is 2 ms a frame, or 20
    // us a character.
    state.counters["us/character"] =
        frames > 0 ? times.first * 1e6 / static_cast<double>(frames) / kCharacters : 0;
    state.counters["allocs/frame"] =
        frames > 0 ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
    state.counters["skeleton_allocs/frame"] =
        frames > 0 ? static_cast<double>(skeletonAllocations) / static_cast<double>(frames) : 0;
    state.counters["execute_allocs/frame"] =
        frames > 0 ? static_cast<double>(executeAllocations) / static_cast<double>(frames) : 0;
    state.counters["draws"] = static_cast<double>(drawn);
    // The world goes first so that its components let go of their resources before these are
    // unloaded. The resource manager is a singleton that outlives this function, and the library
    // may call the function again with another iteration count, so what was loaded here is cleared
    // out.
    world.reset();
    resources.unload("builtin", ".*");
    resources.unload("engine", "shader/.*");
    resources.unload("instance", "es20program/.*");
    resources.unloadUnreferencedResources();
    resources.flush();
}

BENCHMARK(BM_SkeletonCrowdFrame)->Unit(benchmark::kMillisecond);

}  // namespace
