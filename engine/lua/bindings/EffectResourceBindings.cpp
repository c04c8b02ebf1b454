#include "engine/lua/bindings/EffectResourceBindings.h"

#include "engine/effects/kRXEffectResource.h"
#include "engine/effects/kRXRootActor.h"
#include "engine/resources/Resource.h"
#include "engine/scene/ActorBase.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

ActorBase* spawn(kRXEffectResource& effect, ActorBase& owner) {
    return effect.spawn(&owner);
}

}  // namespace

void registerEffectResourceBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    if (!krlb::isBound<Resource>(L)) {
        (void)krlb::ClassBinder<Resource>(L, "Resource");
    }
    krlb::ClassBinder<kRXEffectResource>(L, "kRXEffectResource")
        .method<&spawn>("spawn")
        .method<&kRXEffectResource::play>("play")
        .method<&kRXEffectResource::pause>("pause")
        .method<&kRXEffectResource::stop>("stop")
        .method<&kRXEffectResource::seek>("seek")
        .property<&kRXEffectResource::isLooping, &kRXEffectResource::setLooping>("loops");
}

}  // namespace engine::lua
