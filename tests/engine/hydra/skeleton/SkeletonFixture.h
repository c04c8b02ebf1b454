#pragma once
// The skeleton tests' world: a created world with a skeleton component system, beside a VM (for the
// script behaviour). Model files are made from schema messages; the built-in default materials are
// recording materials and the white texture an instanced texture, filed under their URIs, so that
// skeleton render components get bindings without a renderer (mesh buffers record their bytes).
//
// An AnimationRecorder notes every animation message its object receives as
// "<kind>:<name>:<handle>" (kind started, willstop, stopped, event, cancelled; an event adds
// ":<text>") and then runs its hook.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/hydra/Component.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/Message.h"
#include "engine/hydra/World.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonComponentSystem.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/SkeletonResource.h"
#include "krlb/Ref.h"
#include "tests/krlb/ScriptFixture.h"
#include "tests/support/ModelFiles.h"

namespace engine {
class Material;
class TextureResource;
}  // namespace engine

namespace engine::hydra {
class SkeletonComponent_onAnimationCancelled;
class SkeletonComponent_onAnimationEvent;
class SkeletonComponent_onAnimationStarted;
class SkeletonComponent_onAnimationStopped;
class SkeletonComponent_onAnimationWillStop;
struct MessageHandlerEntry;
}  // namespace engine::hydra

namespace kr::test {

class AnimationRecorder : public engine::hydra::Component {
    KR_CLASS(AnimationRecorder, engine::hydra::Component)

    static void registerMessageHandlers(std::vector<engine::hydra::MessageHandlerEntry>& out);
    void onStarted(const engine::hydra::SkeletonComponent_onAnimationStarted& message);
    void onWillStop(const engine::hydra::SkeletonComponent_onAnimationWillStop& message);
    void onStopped(const engine::hydra::SkeletonComponent_onAnimationStopped& message);
    void onEvent(const engine::hydra::SkeletonComponent_onAnimationEvent& message);
    void onCancelled(const engine::hydra::SkeletonComponent_onAnimationCancelled& message);

    std::vector<std::string>* log = nullptr;
    // After the note: the kind and the handle.
    std::function<void(const std::string& kind, int handle)> hook;

private:
    void note(const std::string& line, const std::string& kind, int handle);
};

// A chain of bones "Root", "Arm", "Hand" on model "m" (each bone one unit above its parent), with
// animations on it: "a" (2 s: Root's x goes from 0 to 2), "b" (1 s: Root's x goes from 0 to -1),
// "events" (1 s: Root's x from 0 to 1; events "left" at 0.2 and "right" at 0.8) and "zero" (1 s; an
// event "go" at 0).
[[nodiscard]] modelpb::ModelFile animatedModelFile();
// animatedModelFile with a mesh "body" on the chain, and the static models "wall" and "floor" on a
// skeleton of one bone "Base", each with a mesh of its own.
[[nodiscard]] modelpb::ModelFile sceneFile();
// Adds an animation of the first model whose track group moves bone `bone`'s x from 0 to `distance`
// over `duration`, with a text track of the events when there are any.
void addAnimation(modelpb::ModelFile& file, const std::string& name, float duration, float distance,
                  const std::vector<std::pair<float, std::string>>& events = {},
                  const std::string& bone = "Root");

class SkeletonTest : public ScriptFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file resource of the message, its metadata built.
    [[nodiscard]] static std::shared_ptr<engine::GrannyFileResource> fileOf(
        const modelpb::ModelFile& message);
    // The skeleton resource of the file's first model (it keeps its file alive).
    [[nodiscard]] static std::shared_ptr<engine::SkeletonResource> skeletonOf(
        const modelpb::ModelFile& message);
    // The same for a model file's bytes.
    [[nodiscard]] static std::shared_ptr<engine::GrannyFileResource> fileOfBytes(const std::string& bytes);
    [[nodiscard]] static std::shared_ptr<engine::SkeletonResource> skeletonOfBytes(const std::string& bytes);

    engine::hydra::GameObject* make(const std::string& label = {});
    // A new object with a skeleton component of the resource and a recorder noting into `log`.
    engine::hydra::SkeletonComponent* skeleton(const std::shared_ptr<engine::SkeletonResource>& resource,
                                               const std::string& label = "s");
    AnimationRecorder* recorder(engine::hydra::GameObject* object);
    // Ticks the world through `count` fixed steps, one frame each.
    void steps(int count);
    // Runs "t = <code>" and refers to t.
    krlb::Ref table(const std::string& code);

    std::vector<std::string> log;
    std::unique_ptr<engine::hydra::World> world;
    engine::hydra::SkeletonComponentSystem* system = nullptr;
    // The filed built-ins: opaque (blend mode none), transparent, split alpha; and white.
    std::shared_ptr<engine::Material> opaqueMaterial;
    std::shared_ptr<engine::Material> transparentMaterial;
    std::shared_ptr<engine::Material> splitMaterial;
    std::shared_ptr<engine::TextureResource> white;
};

}  // namespace kr::test
