/*
 * Drives particle emitters through a ticking world and checks their whole life: choosing an
 * emitter from a file, following the object, pausing, completing and giving render entries.
 * Setting an emitter on a render component brings an update component with it, which the particle
 * system counts and steps on each tick. A finished emitter is queued as a pending completion, and
 * a later step sends the message and may destroy the object. Drawing is checked without GL, by
 * calling the sub-system directly and examining its entries against recording materials. The
 * materials and the listener's notes are static and outlast each test's world, so the set-up
 * clears the notes.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/RenderComponentRecord.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/SpriteRenderComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/hydra/pyro/PyroComponentSystem.h"
#include "engine/hydra/pyro/PyroEmitterCompleteMessage.h"
#include "engine/hydra/pyro/PyroEmitterRenderComponent.h"
#include "engine/hydra/pyro/PyroEmitterUpdateComponent.h"
#include "engine/hydra/pyro/PyroRenderComponentSubSystem.h"
#include "engine/hydra/pyro/PyroSetEmitterPausedMessage.h"
#include "engine/math/Matrix4.h"
#include "engine/pyro/PyroBatch.h"
#include "engine/pyro/PyroEmitter.h"
#include "engine/pyro/PyroMeshProxy.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MaterialProperties.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "os/particles/IPyroParticleEmitter.h"
#include "tests/engine/pyro/PyroTestFiles.h"
#include "tests/support/RecordingMaterial.h"

namespace kr::test {

// Notes every completion its object hears of, where the notes outlive the object.
class CompletionListener : public engine::hydra::Component {
    KR_CLASS(CompletionListener, engine::hydra::Component)

    static void registerMessageHandlers(std::vector<engine::hydra::MessageHandlerEntry>& out) {
        // The class metadata below hands this function to the engine; the entry is what routes a
        // completion message to onComplete.
        out.push_back(
            engine::hydra::MessageHandlerEntry::make<CompletionListener, &CompletionListener::onComplete>());
    }
    // The emitter pointer is kept for comparing addresses and may outlive what it points to, so it
    // must not be dereferenced.
    struct Notes {
        int heard = 0;
        engine::pyro::PyroEmitter* emitter = nullptr;
        bool sameObject = false;
    };
    // Counts every message but keeps the emitter and object check of the latest one, so those two
    // say most when heard is 1.
    void onComplete(engine::hydra::pyro::PyroEmitterCompleteMessage& message) {
        ++notes().heard;
        notes().emitter = message.getEmitter().get();
        notes().sameObject = message.getObject().get() == getGameObjectPointer();
    }
    // One static record serves every listener, because a completion can destroy the object
    // together with its listener before the test looks.
    static Notes& notes() {
        static Notes shared;
        return shared;
    }
};

}  // namespace kr::test

KR_CLASS_IMPL(kr::test::CompletionListener, engine::hydra::Component, "kr::test::CompletionListener")
KR_CLASS_METADATA(kr::test::CompletionListener,
                  engine::hydra::ClassMetadata::forComponent<kr::test::CompletionListener>(
                      false, &kr::test::CompletionListener::registerMessageHandlers))

namespace {

using engine::Matrix4;
using engine::hydra::GameObject;
using engine::hydra::World;
using engine::hydra::pyro::PyroComponentSystem;
using engine::hydra::pyro::PyroEmitterRenderComponent;
using engine::hydra::pyro::PyroEmitterUpdateComponent;
using engine::hydra::pyro::PyroRenderComponentSubSystem;
using engine::pyro::PyroEmitter;
using engine::renderer::RenderQueueEntry;
using kr::test::CompletionListener;
using kr::test::RecordingMaterial;

// The particle materials are the test's own, filed under the built-in names.
std::shared_ptr<RecordingMaterial> particleMaterial(const char* path, int queue) {
    // The queue number given here comes back as the layer of the render entries, which is how a
    // test can tell the materials apart.
    auto material = std::make_shared<RecordingMaterial>();
    material->properties.render_queue = queue;
    // Filed under the class Material, not RecordingMaterial, so that a lookup by the base type
    // finds it. EXPECT is used because ASSERT cannot return from a function that gives a value.
    EXPECT_TRUE(engine::Resources::instance().fileLoaded(engine::URI("builtin", path), material,
                                                         &engine::Material::staticClassInfo()));
    return material;
}

// Gives each test a fresh world with the particle system installed. The world owns the system, the
// objects and the components; the pointers kept here are borrowed.
class PyroComponentSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        kr::test::usePyroFiles();
        // Static, so both materials are filed once per process and stay alive for every later
        // test. That also keeps the raw additiveMaterial pointer valid.
        static const auto alpha = particleMaterial("material/default_transparent", 170);
        static const auto additive = particleMaterial("material/default_transparent_additive", 171);
        EXPECT_TRUE(alpha);
        additiveMaterial = additive.get();
        // Clears what an earlier test's listener noted, or its count would carry over.
        CompletionListener::notes() = {};
        world.initialize();
        world.created();
        // The world takes ownership and hands back a base pointer. The downcast is valid because
        // this very type was passed in, and a null stays null for the check below.
        system = static_cast<PyroComponentSystem*>(
            world.addComponentSystem(std::make_unique<PyroComponentSystem>()));
        ASSERT_NE(system, nullptr);
        // Makes the listener type known to the default system, so that tests can add it to their
        // objects.
        world.getComponentSystem<engine::hydra::DefaultComponentSystem>()
            ->addComponentType<CompletionListener>();
    }

    // Borrowed pointers into the world. The component is null if the object refused it, and both
    // dangle once the object is destroyed, so a test that expects destruction takes a handle
    // first.
    struct Effect {
        GameObject* object = nullptr;
        PyroEmitterRenderComponent* component = nullptr;
    };
    Effect effect(const std::string& uri, const std::string& name = {}) {
        GameObject* const object = world.createGameObject().get();
        auto* const component = object->addComponent<PyroEmitterRenderComponent>();
        if (component != nullptr) {
            // An empty name selects the overload that takes the file's first emitter.
            if (name.empty()) {
                component->setEmitterFromFile(uri);
            } else {
                component->setEmitterFromFile(uri, name);
            }
        }
        return {object, component};
    }
    // Each tick is given exactly one fixed time step, so the number of frames equals the number of
    // steps. A test that needs a frame without a step calls tick() itself with less.
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            world.tick(world.getDt());
        }
    }

    World world;
    PyroComponentSystem* system = nullptr;
    RecordingMaterial* additiveMaterial = nullptr;
};

TEST_F(PyroComponentSystemTest, AddsItsSubSystemAndMakesTheComponents) {
    PyroRenderComponentSubSystem* const drawer = system->getRenderSubSystem();
    ASSERT_NE(drawer, nullptr);
    auto* const render = world.getComponentSystem<engine::hydra::RenderComponentSystem>();
    // The render system must route this component class to the very sub-system that the particle
    // system made.
    EXPECT_EQ(render->getSubSystemFor(PyroEmitterRenderComponent::staticClassInfo()), drawer);
    EXPECT_TRUE(drawer->getRenderer());

    // Unique per object, and one render component per object.
    GameObject* const object = world.createGameObject().get();
    auto* const first = object->addComponent<PyroEmitterRenderComponent>();
    ASSERT_NE(first, nullptr);
    // Adding the component a second time returns the existing one instead of making another or
    // failing.
    EXPECT_EQ(object->addComponent<PyroEmitterRenderComponent>(), first);
    GameObject* const sprite = world.createGameObject().get();
    ASSERT_NE(sprite->addComponent<engine::hydra::SpriteRenderComponent>(), nullptr);
    // The sprite already fills the object's single render component slot, so the particle
    // component is refused with null.
    EXPECT_EQ(sprite->addComponent<PyroEmitterRenderComponent>(), nullptr);
    // With no emitter set there is nothing to draw, and the update component does not exist yet
    // either.
    EXPECT_FALSE(first->isRenderable());
    EXPECT_EQ(object->getComponent<PyroEmitterUpdateComponent>(), nullptr);

    // Without the system, nothing draws particle components, so none is made.
    World bare;
    bare.initialize();
    bare.created();
    EXPECT_EQ(bare.createGameObject().get()->addComponent<PyroEmitterRenderComponent>(), nullptr);
}

TEST_F(PyroComponentSystemTest, SetEmitterFromFileTakesTheFirstOrTheNamedEmitter) {
    // Moves the world on three steps, so that the emitter's reference frame is a number other than
    // 0 when it is checked.
    step(3);
    const Effect first = effect("pyro://model.pyro");
    ASSERT_NE(first.component, nullptr);
    ASSERT_TRUE(first.component->getEmitter());
    EXPECT_EQ(first.component->getEmitter()->getName(), "fountain");
    EXPECT_TRUE(first.component->isRenderable());
    EXPECT_EQ(first.component->getEmitter()->getReferenceFrame(), 3);
    auto* const updater = first.object->getComponent<PyroEmitterUpdateComponent>();
    ASSERT_NE(updater, nullptr);
    // Both components share one emitter, so the one that is stepped is the one that is drawn.
    EXPECT_EQ(updater->getEmitter(), first.component->getEmitter());
    EXPECT_EQ(system->getCount(), 1);

    // A file that does not load, or has no emitters, changes nothing.
    const std::shared_ptr<PyroEmitter> kept = first.component->getEmitter();
    // Four calls cover both overloads with a missing and an empty file. Holding the old emitter in
    // kept also ensures that its address cannot be reused by a new one.
    first.component->setEmitterFromFile("pyro://missing.pyro");
    first.component->setEmitterFromFile("pyro://empty.pyro");
    first.component->setEmitterFromFile("pyro://missing.pyro", "burst");
    first.component->setEmitterFromFile("pyro://empty.pyro", "burst");
    EXPECT_EQ(first.component->getEmitter(), kept);

    // By name; an unknown name leaves the component without an emitter (and out of the list).
    first.component->setEmitterFromFile("pyro://model.pyro", "burst");
    ASSERT_TRUE(first.component->getEmitter());
    EXPECT_EQ(first.component->getEmitter()->getName(), "burst");
    // Replacing the emitter must not list the object twice.
    EXPECT_EQ(system->getCount(), 1);
    // Here the file does load and only the name fails, so unlike the calls above the old emitter
    // is dropped.
    first.component->setEmitterFromFile("pyro://model.pyro", "nothing such");
    EXPECT_FALSE(first.component->getEmitter());
    EXPECT_FALSE(first.component->isRenderable());
    EXPECT_EQ(system->getCount(), 0);

    // Removing the render component from a living object removes the update component too.
    first.component->setEmitterFromFile("pyro://model.pyro");
    EXPECT_EQ(system->getCount(), 1);
    first.object->removeComponent(first.component);
    // The step lets the removal take effect before the update component and the count are checked.
    step();
    EXPECT_EQ(first.object->getComponent<PyroEmitterUpdateComponent>(), nullptr);
    EXPECT_EQ(system->getCount(), 0);
}

// The kit works in world units divided by the render scale; an axis of scale 0 gives 0.
TEST_F(PyroComponentSystemTest, TheEmitterFollowsTheObjectInScaledUnits) {
    const Effect e = effect("pyro://model.pyro", "fountain");
    ASSERT_NE(e.component, nullptr);
    e.object->ensureTransform()->setLocalPosition({1.0F, 2.0F, 0.0F});
    e.component->setScale({0.004F, 0.004F, 0.004F});
    // The emitter picks up the new position and scale during a tick, not when they are set.
    step();
    const auto& position = e.component->getEmitter()->getPosition();
    EXPECT_NEAR(position.x, 250.0F, 1e-3F);
    EXPECT_NEAR(position.y, 500.0F, 1e-3F);
    EXPECT_NEAR(position.z, 0.0F, 1e-6F);

    // Three different scales keep the axes apart: x becomes 1 / 0.5 = 2, and y, whose scale is 0,
    // must give 0 rather than an infinite value.
    e.component->setScale({0.5F, 0.0F, 1.0F});
    step();
    EXPECT_NEAR(e.component->getEmitter()->getPosition().x, 2.0F, 1e-5F);
    EXPECT_EQ(e.component->getEmitter()->getPosition().y, 0.0F);
    // The inverse scale is in the orientation too: element 0 is 1 / 0.5 = 2, elements 3 to 5
    // vanish with the y scale, and element 8 is 1 / 1 = 1.
    const PyroEmitter::Orientation& m = e.component->getEmitter()->getOrientation();
    EXPECT_FLOAT_EQ(m[0], 2.0F);
    EXPECT_EQ(m[3], 0.0F);
    EXPECT_EQ(m[4], 0.0F);
    EXPECT_EQ(m[5], 0.0F);
    EXPECT_FLOAT_EQ(m[8], 1.0F);
}

// A burst's end: the message once, then the object is destroyed.
TEST_F(PyroComponentSystemTest, AFinishedBurstCompletesOnceAndDestroysItsObject) {
    const Effect e = effect("pyro://model.pyro", "burst");
    ASSERT_NE(e.component, nullptr);
    ASSERT_NE(e.object->addComponent<CompletionListener>(), nullptr);
    const CompletionListener::Notes& listener = CompletionListener::notes();
    // The object goes away during the loop, so it is reached through a handle, which gives null
    // afterwards, and not through e.object.
    const engine::hydra::GameObjectHandle handle(e.object);
    // Taken now because the component will be gone later; it serves only to compare addresses with
    // the message.
    PyroEmitter* const emitter = e.component->getEmitter().get();
    int frames = 0;
    // Ends on the first frame that finds the object gone or marked destroyed. The cap of 600
    // frames turns an effect that does not finish into a failure instead of an endless loop.
    while (handle.get() != nullptr && !handle.get()->isDestroyed() && frames < 600) {
        step();
        ++frames;
    }
    ASSERT_LT(frames, 600);
    // Half a second of life and 0.4 s of idleness.
    EXPECT_NEAR(frames * world.getDt(), 0.9F, 0.1F);
    EXPECT_EQ(listener.heard, 1);
    EXPECT_EQ(listener.emitter, emitter);
    EXPECT_TRUE(listener.sameObject);
    // Further steps turn the destroyed mark into a null handle, and would also let a leftover
    // record show up in the pending count.
    step(2);
    EXPECT_EQ(handle.get(), nullptr);
    EXPECT_EQ(system->getCount(), 0);
    EXPECT_EQ(system->getPendingCompletions(), 0U);
}

// A completion whose render component was replaced meanwhile sends the message but destroys nothing.
TEST_F(PyroComponentSystemTest, AReplacedComponentIsNotDestroyedForItsOldEmitter) {
    const Effect e = effect("pyro://model.pyro", "burst");
    ASSERT_NE(e.object->addComponent<CompletionListener>(), nullptr);
    // Finished at once: no kit emitter.
    e.component->getEmitter()->destroy();
    world.tick(world.getDt() * 0.5F);  // a frame without a fixed step queues the record
    ASSERT_EQ(system->getPendingCompletions(), 1U);
    // Taken away after the completion was queued but before it is delivered, so the record now
    // refers to a component the object no longer has.
    e.object->removeComponent(e.component);
    step(2);
    EXPECT_EQ(CompletionListener::notes().heard, 1);
    // The raw pointer may still be used here precisely because the object is expected to survive.
    EXPECT_FALSE(e.object->isDestroyed());
}

// Pausing stops the clock but not the following of the object.
TEST_F(PyroComponentSystemTest, APausedEmitterStopsButFollows) {
    const Effect e = effect("pyro://model.pyro", "fountain");
    step(2);
    // A running clock above 0 is needed first, or the later equality would also hold for an
    // emitter that had not started.
    const float clock = e.component->getEmitter()->getClock();
    EXPECT_GT(clock, 0.0F);
    engine::hydra::pyro::PyroSetEmitterPausedMessage pause(true);
    // Sent to the object, not to a component, and both the render and the update component have to
    // take up the state.
    e.object->sendMessage(&pause);
    EXPECT_TRUE(e.component->isPaused());
    EXPECT_TRUE(e.object->getComponent<PyroEmitterUpdateComponent>()->isPaused());
    e.object->ensureTransform()->setLocalPosition({3.0F, 0.0F, 0.0F});
    step(3);
    // Compared exactly, since a paused clock must not gain even a fraction of a step, while the
    // position below still moves to the object's x of 3.
    EXPECT_EQ(e.component->getEmitter()->getClock(), clock);
    EXPECT_NEAR(e.component->getEmitter()->getPosition().x, 3.0F, 1e-5F);
    engine::hydra::pyro::PyroSetEmitterPausedMessage resume(false);
    e.object->sendMessage(&resume);
    step();
    EXPECT_GT(e.component->getEmitter()->getClock(), clock);
}

// A pass's entries: one per textured batch, its material by blend mode with the batch's texture,
// the component's scale in the matrix, the object's layers, sort ids by component and sequence.
TEST_F(PyroComponentSystemTest, RendersOneEntryPerBatch) {
    step();
    const Effect older = effect("pyro://textures.pyro", "all");
    // This step puts the older and the newer emitter in different frames; the important one is
    // made in the same frame as the newer.
    step();
    const Effect newer = effect("pyro://textures.pyro", "all");
    const Effect important = effect("pyro://textures.pyro", "all");
    ASSERT_NE(important.component, nullptr);
    important.component->setImportant(true);
    // A different factor on each axis reveals swapped axes in the matrix, and the layers set next
    // show that each entry takes its own object's value.
    newer.component->setScale({2.0F, 3.0F, 4.0F});
    newer.object->setLayers(0x5);
    step();

    PyroRenderComponentSubSystem* const drawer = system->getRenderSubSystem();
    EXPECT_EQ(drawer->getRecords().size(), 3U);
    engine::renderer::RenderPassState pass;
    Matrix4 view;
    // Makes the view more than the identity, so that the order in which view and scale are
    // multiplied matters.
    view.m[3] = 1.0F;  // a translation
    for (int k = 0; k < 16; ++k) {
        pass.transforms.view[k] = view.m[k];
    }
    pass.transforms.forward[2] = -1.0F;
    pass.transforms.up[1] = 1.0F;
    std::vector<RenderQueueEntry*> list;
    drawer->render(list, pass, engine::Matrix3(), 0.0F);
    // Three components with three textured batches each.
    ASSERT_EQ(list.size(), 9U);

    // The important one first, then the newer, then the older.
    const PyroEmitterRenderComponent* const order[] = {important.component, newer.component, older.component};
    // Entries come in groups of three per component: k = 5 is batch 2 of order[1], the newer one.
    for (std::size_t k = 0; k < list.size(); ++k) {
        SCOPED_TRACE(k);
        const RenderQueueEntry& entry = *list[k];
        const PyroEmitterRenderComponent* const component = order[k / 3];
        EXPECT_EQ(entry.game_object, component->getGameObjectPointer());
        EXPECT_EQ(entry.object_layers, component->getGameObjectPointer()->getLayers());
        // The component id sits above the low 8 bits, which hold the batch number: id 5 with batch
        // 2 gives 5 * 256 + 2 = 1282. Keys of different components stay apart as long as the batch
        // number is below 256.
        EXPECT_EQ(entry.order_key, (component->id() << 8) | static_cast<int>(k % 3));
        ASSERT_NE(entry.material, nullptr);
        ASSERT_NE(entry.binding, nullptr);
        // The texture travels in the entry's own binding, so entries with different textures can
        // share one material.
        EXPECT_TRUE(entry.binding->getTexture(0));
        EXPECT_NE(dynamic_cast<engine::pyro::PyroMeshProxy*>(entry.mesh), nullptr);
        const Vector3<float> s = component->getScale();
        EXPECT_EQ(
            entry.model_view, view * [&] {
                Matrix4 d;
                d.m[0] = s.x;
                d.m[5] = s.y;
                d.m[10] = s.z;
                return d;
            }());
    }
    // Alpha, additive, premultiplied: the premultiplied material is a copy of the alpha one.
    using engine::pyro::PyroBatch;
    // The first three entries are the important component's batches, one for each blend mode.
    EXPECT_EQ(list[0]->material, drawer->materialFor(PyroBatch::kAlpha));
    EXPECT_EQ(list[1]->material, additiveMaterial);
    EXPECT_EQ(list[1]->material, drawer->materialFor(PyroBatch::kAdditive));
    EXPECT_EQ(list[2]->material, drawer->materialFor(PyroBatch::kPremultiplied));
    EXPECT_NE(list[2]->material, list[0]->material);
    EXPECT_EQ(list[2]->material->properties.blend_mode,
              engine::MaterialProperties::BlendMode_PremultipliedAlpha);
    // The entries above cover three blend modes, so the fourth material is requested directly.
    EXPECT_EQ(drawer->materialFor(PyroBatch::kBrightAdditive)->properties.blend_mode,
              engine::MaterialProperties::BlendMode_AdditivePremultipliedAlpha);
    // The premultiplied copy keeps the queue of the alpha material, so both share a layer, while
    // the additive entry takes its own 171.
    EXPECT_EQ(list[2]->layer, list[0]->layer);
    EXPECT_EQ(list[1]->layer, 171);
    EXPECT_EQ(newer.object->getLayers(), 0x5U);

    // A second pass reuses the entries.
    std::vector<RenderQueueEntry*> again;
    // The pointers compare equal, so entries of an earlier pass are overwritten by a later one and
    // should not be kept across render calls.
    drawer->render(again, pass, engine::Matrix3(), 0.0F);
    EXPECT_EQ(again, list);

    // A hidden or emitterless component leaves the pass.
    important.component->setHidden(true);
    // Clearing the emitter and hiding the component are two separate ways out of the pass; the
    // three entries left are those of the older component.
    newer.component->setEmitter(nullptr);
    std::vector<RenderQueueEntry*> fewer;
    drawer->render(fewer, pass, engine::Matrix3(), 0.0F);
    EXPECT_EQ(fewer.size(), 3U);
}

}  // namespace
