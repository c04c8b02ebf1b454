/*
 * Builds the world, built-in resources and model files that the skeleton tests run on, and records
 * the animation messages they cause. Model messages are encoded to bytes and read back through the
 * engine's own reader, so a test's skeleton takes the path from file to resource to component.
 * SetUp files the materials and the white texture before it creates the world, and TearDown
 * destroys the world before it unloads them. Messages delivered to a recorder during a tick end up
 * in the test's shared log, which the tests compare as plain strings.
 */
#include "tests/engine/hydra/skeleton/SkeletonFixture.h"

#include <lua.hpp>

#include "engine/core/URI.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationCancelled.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationEvent.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationStarted.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationStopped.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationWillStop.h"
#include "engine/resources/MaterialProperties.h"
#include "engine/resources/Resources.h"
#include "os/model/File.h"
#include "tests/support/InstancedTexture.h"
#include "tests/support/RecordingMaterial.h"

// The metadata carries a pointer to registerMessageHandlers, which is how the component type gets
// its handlers; SetUp still has to add the type to a component system.
KR_CLASS_IMPL(kr::test::AnimationRecorder, engine::hydra::Component, "test::AnimationRecorder")
KR_CLASS_METADATA(kr::test::AnimationRecorder,
                  engine::hydra::ClassMetadata::forComponent<kr::test::AnimationRecorder>(
                      false, &kr::test::AnimationRecorder::registerMessageHandlers))

namespace kr::test {

using namespace engine::hydra;
using engine::URI;

namespace {

// SetUp pairs these by index with the three material members, and index 0 is the one that gets no
// blending, so the order matters. TearDown walks the same list to unload them.
const char* const kBuiltinMaterials[3] = {"material/default_opaque", "material/default_transparent",
                                          "material/default_transparent_splitalphachannel"};

}  // namespace

// Each handler needs an entry here: a new on... method that is not pushed is not registered for
// its message.
void AnimationRecorder::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<AnimationRecorder, &AnimationRecorder::onStarted>());
    out.push_back(MessageHandlerEntry::make<AnimationRecorder, &AnimationRecorder::onWillStop>());
    out.push_back(MessageHandlerEntry::make<AnimationRecorder, &AnimationRecorder::onStopped>());
    out.push_back(MessageHandlerEntry::make<AnimationRecorder, &AnimationRecorder::onEvent>());
    out.push_back(MessageHandlerEntry::make<AnimationRecorder, &AnimationRecorder::onCancelled>());
}

// The line is logged before the hook runs, so a hook that reads the log finds its own message
// there. Log and hook are independent: with a null log the hook still runs, and with an empty hook
// the line is still noted.
void AnimationRecorder::note(const std::string& line, const std::string& kind, int handle) {
    if (log != nullptr) {
        log->push_back(line);
    }
    if (hook) {
        hook(kind, handle);
    }
}

void AnimationRecorder::onStarted(const SkeletonComponent_onAnimationStarted& message) {
    note("started:" + message.getName() + ":" + std::to_string(message.getHandle()), "started",
         message.getHandle());
}

void AnimationRecorder::onWillStop(const SkeletonComponent_onAnimationWillStop& message) {
    note("willstop:" + message.getName() + ":" + std::to_string(message.getHandle()), "willstop",
         message.getHandle());
}

void AnimationRecorder::onStopped(const SkeletonComponent_onAnimationStopped& message) {
    note("stopped:" + message.getName() + ":" + std::to_string(message.getHandle()), "stopped",
         message.getHandle());
}

// The event text goes into the line only; the hook gets just the kind and handle. Event "left" of
// animation "events" with handle 1 is noted as "event:events:1:left".
void AnimationRecorder::onEvent(const SkeletonComponent_onAnimationEvent& message) {
    note("event:" + message.getName() + ":" + std::to_string(message.getHandle()) + ":" + message.getEvent(),
         "event", message.getHandle());
}

void AnimationRecorder::onCancelled(const SkeletonComponent_onAnimationCancelled& message) {
    note("cancelled:" + message.getName() + ":" + std::to_string(message.getHandle()), "cancelled",
         message.getHandle());
}

// The animated chain "m" with a mesh, and the static models "wall" and "floor" on a skeleton of one
// bone, each with a mesh of its own.
modelpb::ModelFile sceneFile() {
    modelpb::ModelFile file = animatedModelFile();
    addModelMesh(file, "body", 6, {"Root", "Arm"});
    modelpb::Skeleton* const skeleton = file.add_skeletons();
    skeleton->set_name("still");
    skeleton->add_bones()->set_name("Base");
    for (const char* name : {"wall", "floor"}) {
        addMesh(file, std::string(name) + "_mesh", 3, {"Base"});
        modelpb::Model* const model = file.add_models();
        model->set_name(name);
        // This is an index into the file's skeletons: 0 is the chain's and 1 is "still", added
        // above. It holds only while animatedModelFile brings exactly one skeleton.
        model->set_skeleton(1);
        // addMesh has just appended the mesh, so the last index is this model's own; adding
        // another mesh in between would bind the wrong one.
        model->add_meshes(file.meshes_size() - 1);
    }
    return file;
}

void addAnimation(modelpb::ModelFile& file, const std::string& name, float duration, float distance,
                  const std::vector<std::pair<float, std::string>>& events, const std::string& bone) {
    modelpb::TrackGroup* const group = file.add_track_groups();
    // The group takes the name of the first model, so the file must already have a model when this
    // is called.
    group->set_name(file.models(0).name());
    // The curve has two knots of three floats each: "b", with duration 1 and distance -1, goes
    // from (0, 0, 0) at time 0 to (-1, 0, 0) at time 1. Only x changes.
    modelpb::TransformTrack* const track = group->add_transform_tracks();
    track->set_name(bone);
    *track->mutable_position() = makeCurve({0, duration}, {0, 0, 0, distance, 0, 0}, 3);
    if (!events.empty()) {
        modelpb::TextTrack* const text = group->add_text_tracks();
        text->set_name("events");
        for (const auto& [time, what] : events) {
            modelpb::TextTrack::Entry* const entry = text->add_entries();
            entry->set_time(time);
            entry->set_text(what);
        }
    }
    modelpb::Animation* const animation = file.add_animations();
    animation->set_name(name);
    animation->set_duration(duration);
    // Animations refer to track groups by index, so the group has to be added first; the last
    // index is the one made above.
    animation->add_track_groups(file.track_groups_size() - 1);
}

// Animation "a" is not added here and comes with the chain file. The event of "zero" sits at time
// 0, the edge case of an event due at the very start.
modelpb::ModelFile animatedModelFile() {
    modelpb::ModelFile file = chainModelFile({"Root", "Arm", "Hand"}, 2);
    addAnimation(file, "b", 1, -1);
    addAnimation(file, "events", 1, 1, {{0.2F, "left"}, {0.8F, "right"}});
    addAnimation(file, "zero", 1, 1, {{0.0F, "go"}});
    return file;
}

void SkeletonTest::SetUp() {
    ScriptFixture::SetUp();
    engine::Resources& resources = engine::Resources::instance();
    // Pointers to the members, in the order of kBuiltinMaterials, let one loop file each material
    // and keep it for the tests to compare against.
    std::shared_ptr<engine::Material>* const materials[3] = {&opaqueMaterial, &transparentMaterial,
                                                             &splitMaterial};
    for (int i = 0; i < 3; ++i) {
        const URI uri("builtin", kBuiltinMaterials[i]);
        auto material = std::make_shared<RecordingMaterial>(nullptr, uri);
        material->properties.blend_mode = i == 0 ? engine::MaterialProperties::BlendMode_None
                                                 : engine::MaterialProperties::BlendMode_Default;
        ASSERT_TRUE(resources.fileLoaded(uri, material, nullptr));
        *materials[i] = material;
    }
    white = std::make_shared<InstancedTexture>();
    ASSERT_TRUE(resources.fileLoaded(URI("builtin", "white"), white, nullptr));

    world = std::make_unique<World>();
    world->initialize();
    world->created();
    // The world owns the system; this bare pointer is valid only until TearDown resets the world.
    system = static_cast<SkeletonComponentSystem*>(
        world->addComponentSystem(std::make_unique<SkeletonComponentSystem>()));
    // Recorders have no system of their own, so the default system must take their type before a
    // test adds one to an object.
    world->getComponentSystem<DefaultComponentSystem>()->addComponentType<AnimationRecorder>();
}

void SkeletonTest::TearDown() {
    // The world goes first, so that its components are gone before the resources they may be using
    // are unloaded.
    world.reset();
    engine::Resources& resources = engine::Resources::instance();
    for (const char* const path : kBuiltinMaterials) {
        resources.unload(URI("builtin", path), true);
    }
    resources.unload(URI("builtin", "white"), true);
    // The test's own references are dropped before the final sweep, as they would otherwise keep
    // these resources referenced.
    opaqueMaterial.reset();
    transparentMaterial.reset();
    splitMaterial.reset();
    white.reset();
    resources.unloadUnreferencedResources();
    ScriptFixture::TearDown();
}

std::shared_ptr<engine::GrannyFileResource> SkeletonTest::fileOf(const modelpb::ModelFile& message) {
    return fileOfBytes(encodeModelFile(message));
}

// Only the first model counts. Null comes back when the bytes can't be read or hold no model, so
// callers should check before use.
std::shared_ptr<engine::SkeletonResource> SkeletonTest::skeletonOfBytes(const std::string& bytes) {
    const auto file = fileOfBytes(bytes);
    if (!file || file->getModels().empty()) {
        return nullptr;
    }
    return file->getSkeletonResource(*file->getModels()[0]);
}

// Unreadable bytes fail the test and give null. A failed metadata build also fails the test, but
// the file is still returned, since EXPECT does not leave the function.
std::shared_ptr<engine::GrannyFileResource> SkeletonTest::fileOfBytes(const std::string& bytes) {
    auto kit = os::model::File::read(bytes.data(), bytes.size());
    EXPECT_NE(kit, nullptr);
    if (!kit) {
        return nullptr;
    }
    auto file = std::make_shared<engine::GrannyFileResource>(std::move(kit), nullptr);
    EXPECT_TRUE(file->buildMetadata());
    return file;
}

std::shared_ptr<engine::SkeletonResource> SkeletonTest::skeletonOf(const modelpb::ModelFile& message) {
    const auto file = fileOf(message);
    if (!file || file->getModels().empty()) {
        return nullptr;
    }
    return file->getSkeletonResource(*file->getModels()[0]);
}

// An empty label leaves the object's label untouched.
GameObject* SkeletonTest::make(const std::string& label) {
    GameObject* const object = world->createGameObject().get();
    if (object != nullptr && !label.empty()) {
        object->setLabel(label);
    }
    return object;
}

SkeletonComponent* SkeletonTest::skeleton(const std::shared_ptr<engine::SkeletonResource>& resource,
                                          const std::string& label) {
    GameObject* const object = make(label);
    auto* const component = object->addComponent<SkeletonComponent>(resource.get());
    (void)recorder(object);
    return component;
}

// All recorders of a test write to the same log, so lines from several objects are interleaved in
// delivery order.
AnimationRecorder* SkeletonTest::recorder(GameObject* object) {
    auto* const recorder = object->addComponent<AnimationRecorder>();
    if (recorder != nullptr) {
        recorder->log = &log;
    }
    return recorder;
}

// Each tick advances by exactly the world's step, and the frame counter must rise by one. A failed
// check ends this loop only; the calling test goes on.
void SkeletonTest::steps(int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t before = world->getGameFrame();
        world->tick(world->getDt());
        ASSERT_EQ(world->getGameFrame(), before + 1) << "one step per frame";
    }
}

// The global t is overwritten by every call, but the Ref holds on to its own table, so earlier
// results stay usable. The pop takes off what lua_getglobal pushed and keeps the stack level.
krlb::Ref SkeletonTest::table(const std::string& code) {
    EXPECT_EQ(run("t = " + code), "");
    lua_getglobal(L, "t");
    krlb::Ref ref = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    return ref;
}

}  // namespace kr::test
