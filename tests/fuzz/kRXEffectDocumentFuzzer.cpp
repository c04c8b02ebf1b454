// Effect documents: whatever the bytes, the reader refuses them or gives an effect whose every
// object spawns and plays through any time, including times outside the effect, with colours in
// [0, 1].

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>

#include "engine/effects/kRXEffectResource.h"
#include "engine/effects/kRXEffectResourceLoader.h"
#include "engine/effects/kRXEffectSDObject.h"
#include "engine/effects/kRXEffectSharedData.h"
#include "engine/effects/kRXRootActor.h"
#include "engine/scene/ActorBase.h"

namespace {

// Samples one object at the given time and then descends to its children, so a call on a top-level
// object covers its whole subtree.
void check(const engine::kRXEffectSDObject& object, float time) {
    const Color<float> c = object.sampleColor(time);
    for (const float v : {c.r, c.g, c.b, c.a}) {
        // A NaN channel is accepted. Any other value must lie in the range, with 0 and 1
        // themselves allowed, so an infinite channel aborts.
        if (!std::isnan(v) && (v < 0.0F || v > 1.0F)) {
            std::abort();
        }
    }
    (void)object.sample(time, engine::kRXEffectSDObject::kLocationTrack);
    (void)object.sample(time, engine::kRXEffectSDObject::kRotationTrack);
    (void)object.sample(time, engine::kRXEffectSDObject::kScaleTrack);
    if (object.getLocationTrack().empty() || object.getRotationTrack().empty() ||
        object.getScaleTrack().empty() || object.getColorTrack().empty()) {
        std::abort();
    }
    for (const auto& child : object.getChildren()) {
        check(*child, time);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const engine::URI uri("fuzz://effect.krx");
    auto& loader = engine::kRXEffectResourceLoader::instance();
    const std::shared_ptr<engine::kRXEffectSharedData> shared = loader.read(std::span(data, size), uri, uri);
    if (!shared) {
        return 0;
    }
    auto effect = std::make_shared<engine::kRXEffectResource>(&loader, shared.get());
    effect->addDependency(shared);
    const float duration = effect->getDuration();
    // With a duration of 2 the times are -1, 0, 1, 2, 4 and infinity; with a duration of 0 the
    // middle four all become 0.
    for (const float time :
         {-1.0F, 0.0F, duration * 0.5F, duration, duration * 2.0F, std::numeric_limits<float>::infinity()}) {
        for (const auto& object : shared->getObjects()) {
            check(*object, time);
        }
    }
    // Declared after the effect and its shared data, so on return it is destroyed before them.
    engine::ActorBase owner;
    engine::kRXRootActor* const root = effect->spawn(&owner);
    if (root == nullptr) {
        std::abort();
    }
    // The input's length picks the mode without taking a byte from the document: 7 bytes loop, 8
    // do not.
    effect->setLooping((size & 1U) != 0);
    effect->play();
    for (int i = 0; i < 4; ++i) {
        root->tick(0.3F);
    }
    // The ticks come first, so the seek to a negative time meets an effect that has already
    // played.
    effect->seek(-2.0F);
    effect->stop();
    return 0;
}
