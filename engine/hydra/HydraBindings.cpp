/*
 * Sets up the script side of the entity core by passing one Lua state through its registration
 * functions in turn; a null state registers nothing.
 */
#include "engine/hydra/HydraBindings.h"

#include "engine/hydra/CameraComponentBindings.h"
#include "engine/hydra/CoreBindings.h"
#include "engine/hydra/GameObjectHandleBindings.h"
#include "engine/hydra/MessageBindings.h"
#include "engine/hydra/RenderComponentBindings.h"
#include "engine/hydra/TaskBindings.h"
#include "engine/hydra/TransformBindings.h"
#include "engine/hydra/WorldBindings.h"
#include "engine/hydra/legacy/LegacyParticleBindings.h"

namespace engine::hydra {

void registerBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    // The calls keep base classes ahead of their subclasses, so a new group belongs after the one
    // that binds its bases.
    registerWorldBindings(L);
    registerGameObjectHandleBindings(L);
    registerCoreBindings(L);
    registerMessageBindings(L);
    registerTaskBindings(L);
    registerTransformBindings(L);
    registerRenderComponentBindings(L);
    registerCameraComponentBindings(L);
    legacy::registerLegacyParticleBindings(L);
}

}  // namespace engine::hydra
