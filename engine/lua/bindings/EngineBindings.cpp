#include "engine/lua/bindings/EngineBindings.h"

#include "engine/core/Random.h"
#include "engine/lua/bindings/ActionBindings.h"
#include "engine/lua/bindings/ActorBindings.h"
#include "engine/lua/bindings/AudioBindings.h"
#include "engine/lua/bindings/CameraBindings.h"
#include "engine/lua/bindings/DeviceInfoBindings.h"
#include "engine/lua/bindings/EffectResourceBindings.h"
#include "engine/lua/bindings/EngineClassBindings.h"
#include "engine/lua/bindings/InputBindings.h"
#include "engine/lua/bindings/LStringBindings.h"
#include "engine/lua/bindings/MaterialBindings.h"
#include "engine/lua/bindings/MeshBindings.h"
#include "engine/lua/bindings/ResourceBindings.h"
#include "engine/lua/bindings/ScriptStateBindings.h"
#include "engine/lua/bindings/TextFormatBindings.h"
#include "engine/lua/bindings/TextureBindings.h"
#include "engine/lua/bindings/URIBindings.h"
#include "engine/lua/bindings/WidgetBindings.h"
#include "krlb/Krlb.h"

namespace engine::lua {

void registerEngineBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    const krlb::Ref globals = krlb::globals(L);
    krlb::bindClassInformation(L);
    registerScriptStateBindings(L);

    // The modules whose classes the engine class and the actors take or give. A module's binder
    // joins at its place in this list when the module has bindings:
    //   URIs                 registerURIBindings
    //   resources            registerResourceBindings (with the callback signals, materials and
    //                        shader-material builders)
    //   meshes               registerMeshBindings
    //   textures             registerTextureBindings
    //   input events         registerInputBindings
    //   localized strings    registerLStringBindings
    //   device information   registerDeviceInfoBindings
    //   audio                registerAudioBindings
    registerURIBindings(L);
    registerResourceBindings(L);
    // The materials and the effect instances belong with the resource classes, after them.
    registerMaterialBindings(L);
    registerEffectResourceBindings(L);
    registerMeshBindings(L);
    registerTextureBindings(L);
    registerInputBindings(L);
    registerLStringBindings(L);
    registerDeviceInfoBindings(L);
    registerAudioBindings(L);

    registerEngineClassBindings(L);

    registerActionBindings(L);
    registerActorBindings(L);
    // The modules that derive from the actors and actions, each at its place in this list when it
    // has bindings:
    //   cameras              registerCameraBindings
    //   widgets, UI layouts  registerWidgetBindings (the anchor actions with them, after the
    //                        actions they derive from)
    //   text formats         registerTextFormatBindings
    registerCameraBindings(L);
    registerWidgetBindings(L);
    registerTextFormatBindings(L);

    globals.set("KRS_DEBUG", false);
    globals.set("g_random", &engine::random::instance());
}

}  // namespace engine::lua
