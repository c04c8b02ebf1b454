/*
 * Exposes the skeleton classes to Lua. Small free functions adapt the C++ methods to signatures
 * the binder can take, and the registration function at the end hooks them up under their script
 * names. Option tables are read key by key over the C++ defaults, spawned objects come back as new
 * tables of handles, and layouts and message strings go out as copies. No state is kept here; it
 * lives in the components, systems and resources that the functions are given.
 */
#include "engine/hydra/skeleton/SkeletonBindings.h"

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/hydra/BindingHelpers.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/World.h"
#include "engine/hydra/skeleton/AnimationOptions.h"
#include "engine/hydra/skeleton/GrannySceneResource.h"
#include "engine/hydra/skeleton/SkeletonAttachmentComponent.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonComponentSystem.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationEvent.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationStarted.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationStopped.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationWillStop.h"
#include "engine/hydra/skeleton/SkeletonLuaBehavior.h"
#include "engine/hydra/skeleton/SkeletonRagdollComponent.h"
#include "engine/hydra/skeleton/SkeletonRenderComponent.h"
#include "engine/hydra/skeleton/SkeletonRenderComponentSubSystem.h"
#include "engine/lua/bindings/TypedLoad.h"
#include "engine/math/Vector3.h"
#include "engine/models/SkeletonResource.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MaterialGroup.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureOptions.h"
#include "engine/resources/TextureResource.h"
#include "engine/resources/VertexDescription.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

using namespace engine::hydra;
using Text = krlb::Exactly<std::string>;
using krlb::Fn;
using krlb::Params;

// A value of another type than its key's sets the field to zero (false): only a number is a number
// here and only a boolean a flag.
AnimationOptions readOptions(const krlb::Table& table) {
    // Starting from the defaults lets a script name only what it changes: {dt_factor = 2} plays at
    // double speed with loop_count still 1.
    AnimationOptions options;
    lua_State* const L = table.state();
    // A table without a Lua state cannot be read, so it counts as one with no keys.
    if (L == nullptr) {
        return options;
    }
    table.push(L);
    // The absolute index of the table. A relative one would shift as soon as a reader pushes a
    // value.
    const int at = lua_gettop(L);
    // Generic over the field's type, so the same code reads the integer and the float options. An
    // absent key (nil) leaves the default alone, but false is not nil and gives zero: loop_count =
    // false becomes 0, which loops for ever.
    const auto number = [&](const char* key, auto& field) {
        lua_getfield(L, at, key);
        if (!lua_isnil(L, -1)) {
            using Field = std::remove_reference_t<decltype(field)>;
            // Zero goes in first, so only a real number replaces it.
            field = Field{};
            // Compares the type itself because lua_isnumber would also accept a string such as
            // "3"; here that string leaves the field at zero.
            if (lua_type(L, -1) == LUA_TNUMBER) {
                // The binding library's conversion: truncated toward zero, held to the type's range.
                field = krlb::Stack<Field>::get(L, lua_gettop(L));
            }
        }
        // Takes off the value that lua_getfield pushed, nil included, so the stack does not grow
        // from key to key.
        lua_pop(L, 1);
    };
    const auto flag = [&](const char* key, bool& field) {
        lua_getfield(L, at, key);
        if (!lua_isnil(L, -1)) {
            // In Lua only nil and false are falsy, so lua_toboolean alone would take 0 as true.
            // With the type test, reversed = 1 gives false.
            field = lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1) != 0;
        }
        lua_pop(L, 1);
    };
    number("loop_count", options.loop_count);
    number("start_offset", options.start_offset);
    number("dt_factor", options.dt_factor);
    number("extra_end_time", options.extra_end_time);
    flag("reversed", options.reversed);
    flag("loop_clamped", options.loop_clamped);
    number("channel_mask", options.channel_mask);
    number("track_mask", options.track_mask);
    // Removes the table pushed above and brings the stack back to its height before the call.
    lua_settop(L, at - 1);
    return options;
}

// ---- SkeletonComponent

std::int32_t play(SkeletonComponent& component, const std::string& name) {
    // Leaves the options to the component; the integer it returns reaches the script unchanged.
    return component.play(name);
}
std::int32_t playWith(SkeletonComponent& component, const std::string& name, const krlb::Table& options) {
    // The table is read into a plain struct during the call, so changing it afterwards does not
    // affect the animation already started.
    return component.play(name, readOptions(options));
}
std::int32_t crossfade(SkeletonComponent& component, const std::string& name) {
    return component.crossfade(name);
}
std::int32_t crossfadeWith(SkeletonComponent& component, const std::string& name,
                           const krlb::Table& options) {
    return component.crossfade(name, readOptions(options));
}
// The duration can be given only after an options table; a script content with the default options
// passes an empty one, as in crossfade(name, {}, 0.5).
std::int32_t crossfadeOver(SkeletonComponent& component, const std::string& name, const krlb::Table& options,
                           float duration) {
    return component.crossfade(name, readOptions(options), duration);
}
// The frozen pose variants mirror the three crossfade forms: name alone, name with options, and
// name with options and duration.
std::int32_t crossfadeFrozen(SkeletonComponent& component, const std::string& name) {
    return component.crossfadeFromFrozenPose(name);
}
std::int32_t crossfadeFrozenWith(SkeletonComponent& component, const std::string& name,
                                 const krlb::Table& options) {
    return component.crossfadeFromFrozenPose(name, readOptions(options));
}
std::int32_t crossfadeFrozenOver(SkeletonComponent& component, const std::string& name,
                                 const krlb::Table& options, float duration) {
    return component.crossfadeFromFrozenPose(name, readOptions(options), duration);
}
void stop(SkeletonComponent& component) {
    component.stop();
}
void pause(SkeletonComponent& component, std::int32_t handle) {
    component.pause(handle);
}
void resume(SkeletonComponent& component, std::int32_t handle) {
    component.resume(handle);
}
void stopSingleAnimation(SkeletonComponent& component, std::int32_t handle) {
    component.stopSingleAnimation(handle);
}
Vector3<float> boneWorldLocation(const SkeletonComponent& component, const std::string& bone) {
    return component.getBoneWorldLocation(bone);
}
Vector3<float> boneLocation(const SkeletonComponent& component, const std::string& bone) {
    return component.getBoneLocation(bone);
}
// Returns the name by value, so the script's string does not depend on the animation going on.
std::string currentAnimationName(const SkeletonComponent& component, std::int32_t mask) {
    return component.getCurrentAnimationName(mask);
}
void setClockToEvent(SkeletonComponent& component, std::int32_t handle, const std::string& event,
                     float offset) {
    component.setAnimationClockToEvent(handle, event, offset);
}

// ---- SkeletonComponentSystem

// Layouts reach scripts as copies: a reference kept by a script would outlive the sub-system, and a
// component's own layout is replaced, not overwritten, when a new one is set. A world without a
// render system has no sub-system: reading gives the layout components would fall back on, and
// writing has nowhere to go.
VertexDescription defaultSkeletonLayout(const SkeletonComponentSystem& system) {
    if (const SkeletonRenderComponentSubSystem* const subSystem = system.getRenderSubSystem()) {
        // Converted to a value by the return type, so a script that edits the result has to assign
        // it back for the change to count.
        return subSystem->getDefaultVertexDescription();
    }
    return engine::SkeletonResource::defaultVertexDescription();
}
void setDefaultSkeletonLayout(SkeletonComponentSystem& system, const VertexDescription& layout) {
    SkeletonRenderComponentSubSystem* const subSystem = system.getRenderSubSystem();
    // The script gets no error, only the printed warning, and carries on. Reading the property
    // afterwards still gives the fallback layout.
    if (subSystem == nullptr) {
        dbg::print(
            "SkeletonComponentSystem::default_skeleton_vertex_description - WARNING - the world "
            "has no render system to keep it");
        return;
    }
    subSystem->setDefaultVertexDescription(layout);
}

// ---- SkeletonAttachmentComponent

bool bindToSkeletonAndBone(SkeletonAttachmentComponent& attachment, const SkeletonComponent& skeleton,
                           const std::string& bone) {
    // A failed binding reaches the script as a plain false, so the result has to be checked: the
    // attachment has by then lost any binding it had before.
    return attachment.bindToSkeletonAndBone(skeleton, bone);
}
Vector3<float> attachmentOffset(const SkeletonAttachmentComponent& attachment) {
    return attachment.getOffset();
}
void setAttachmentOffset(SkeletonAttachmentComponent& attachment, const Vector3<float>& offset) {
    // Assigning (0, 0, 0) sets an offset of zero and does not remove it, since the component's
    // has-offset flag stays on. A script reads the same value in both cases.
    attachment.setOffset(offset);
}
bool tracksPositionOnly(const SkeletonAttachmentComponent& attachment) {
    return attachment.getTracksPositionOnly();
}
void setTracksPositionOnly(SkeletonAttachmentComponent& attachment, bool only) {
    // Only stores the flag. Unlike a new offset it triggers no update, so the object moves by the
    // new rule from its next update on.
    attachment.setTracksPositionOnly(only);
}

// ---- SkeletonRenderComponent

using Texture = std::shared_ptr<TextureResource>;
using MaterialPtr = std::shared_ptr<Material>;

void refreshSkeletonInstance(SkeletonRenderComponent& component) {
    component.refreshSkeletonInstance();
}
// The reading half of the texture property, fixed to unit 0. It gives a texture object while the
// writing half takes a URI string; texture objects go in through setTexture.
Texture renderTexture(const SkeletonRenderComponent& component) {
    return component.getTexture(0);
}
// A unit past the group's range has no texture (the group answers empty).
Texture renderTextureOfUnit(const SkeletonRenderComponent& component, std::int32_t unit) {
    return component.getTexture(unit);
}
void setRenderTextureUri(SkeletonRenderComponent& component, const std::string& uri) {
    // Uses default texture options and names no unit, which leaves the choice of unit to the
    // component.
    component.setTexture(URI(uri), TextureOptions{});
}
void setRenderTexture(SkeletonRenderComponent& component, const Texture& texture) {
    // The form without a unit writes unit 0, the one the texture property reads.
    component.setTexture(0, texture);
}
// The component refuses a unit past the group's range with a diagnostic.
void setRenderTextureOfUnit(SkeletonRenderComponent& component, std::int32_t unit, const Texture& texture) {
    component.setTexture(unit, texture);
}
// Shared with the script, so that a group kept past its component stays whole.
std::shared_ptr<MaterialBinding> allBindings(const SkeletonRenderComponent& component) {
    return component.getMaterialBinding();
}
std::shared_ptr<MaterialBinding> opaqueBindings(const SkeletonRenderComponent& component) {
    return component.getOpaqueBindings();
}
std::shared_ptr<MaterialBinding> transparentBindings(const SkeletonRenderComponent& component) {
    return component.getTransparentBindings();
}
std::shared_ptr<MaterialBinding> bindingForMesh(const SkeletonRenderComponent& component,
                                                const std::string& mesh) {
    return component.getMaterialBindingForMesh(mesh);
}
// A URI that yields no material hands the component an empty one, which leaves the meshes as they are.
MaterialPtr materialAt(const std::string& uri) {
    // Each call asks the resource manager afresh; no material is remembered here.
    return Resources::instance().get<Material>(URI(uri));
}
// The setters for all, opaque and transparent meshes each come in two forms, one taking a material
// object and one a URI string. Both forms are registered as overloads of a single script name.
void setAllMaterial(SkeletonRenderComponent& component, const MaterialPtr& material) {
    component.setMaterial(material);
}
void setAllMaterialUri(SkeletonRenderComponent& component, const std::string& uri) {
    component.setMaterial(materialAt(uri));
}
void setOpaqueMaterial(SkeletonRenderComponent& component, const MaterialPtr& material) {
    component.setOpaqueMaterial(material);
}
void setOpaqueMaterialUri(SkeletonRenderComponent& component, const std::string& uri) {
    component.setOpaqueMaterial(materialAt(uri));
}
void setTransparentMaterial(SkeletonRenderComponent& component, const MaterialPtr& material) {
    component.setTransparentMaterial(material);
}
void setTransparentMaterialUri(SkeletonRenderComponent& component, const std::string& uri) {
    component.setTransparentMaterial(materialAt(uri));
}
void resetMaterials(SkeletonRenderComponent& component) {
    component.resetMaterials();
}
VertexDescription renderLayout(const SkeletonRenderComponent& component) {
    // The script receives its own layout; editing it has no effect on the component until it is
    // assigned to vertex_description again.
    return component.getVertexDescription();
}
void setRenderLayout(SkeletonRenderComponent& component, const VertexDescription& layout) {
    component.setVertexDescription(layout);
}

// ---- Messages: copies of their strings.

template <class M>
std::string messageName(const M& message) {
    // Works for any message class with a getName, and is instantiated below for all four animation
    // messages.
    return message.getName();
}
// Instantiated for the started, will-stop and event messages; the stopped message is registered
// with a name only.
template <class M>
std::int32_t messageHandle(const M& message) {
    return message.getHandle();
}
std::string messageEvent(const SkeletonComponent_onAnimationEvent& message) {
    return message.getEvent();
}

// Whatever is assigned, nil included, as a new reference.
krlb::Ref behaviorLua(const SkeletonLuaBehavior& behavior) {
    return behavior.getLua();
}
void setBehaviorLua(SkeletonLuaBehavior& behavior, krlb::Ref value) {
    // The reference was taken by value and is moved on, which avoids making one more copy on the
    // way.
    behavior.setLua(std::move(value));
}

// ---- GrannySceneResource: new tables of new handles.

void pushHandles(lua_State* L, const std::vector<GameObjectHandle>& handles) {
    // Leaves exactly one new table on the stack. The size is a hint that reserves the array part;
    // an empty list gives an empty table, not nil.
    lua_createtable(L, static_cast<int>(handles.size()), 0);
    // Lua sequences start at 1: three handles land at keys 1, 2 and 3 in spawn order, so ipairs
    // and the length operator work on the result.
    int key = 1;
    for (const GameObjectHandle& handle : handles) {
        krlb::Stack<GameObjectHandle>::push(L, handle);
        // The handle just pushed is on top, which puts the table at -2. The call pops the handle,
        // so the table is on top again for the next pass.
        lua_rawseti(L, -2, key++);
    }
}

void pushNames(lua_State* L, const std::map<std::string, GameObjectHandle>& names) {
    // The keys are strings, so the room is reserved in the hash part. The map's sorted order is
    // lost: pairs visits the names in no set order.
    lua_createtable(L, 0, static_cast<int>(names.size()));
    for (const auto& [name, handle] : names) {
        krlb::Stack<GameObjectHandle>::push(L, handle);
        // Pops the handle after storing it, leaving the table on top as the callers expect.
        lua_setfield(L, -2, name.c_str());
    }
}

krlb::Ref popRef(lua_State* L) {
    // The reference has to be made before the pop: once off the stack, a table nothing refers to
    // may be collected.
    krlb::Ref table = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    return table;
}

krlb::Ref spawnStaticModels(lua_State* L, engine::GrannySceneResource& scene, World& world) {
    std::vector<GameObjectHandle> handles;
    // The empty handle makes the objects roots of the world, and the empty braces place them at
    // (0, 0, 0).
    scene.spawnStaticModels(world, GameObjectHandle(), {}, &handles);
    pushHandles(L, handles);
    return popRef(L);
}

krlb::Ref spawnDynamicModels(lua_State* L, engine::GrannySceneResource& scene, World& world) {
    std::map<std::string, GameObjectHandle> names;
    // Also spawns roots at the origin, but the result is keyed by model name, so a script writes
    // names.door rather than going through indices.
    scene.spawnDynamicModels(world, GameObjectHandle(), {}, &names);
    pushNames(L, names);
    return popRef(L);
}

krlb::Ref spawnAllUnder(lua_State* L, engine::GrannySceneResource& scene, World& world,
                        const GameObjectHandle& parent, const Vector3<float>& position) {
    // The outer table goes on the stack first and stays below the two inner ones. For three
    // batches and one animated model called "door" the result is static with keys 1 to 3 and
    // dynamic with the key door.
    lua_createtable(L, 0, 2);
    std::vector<GameObjectHandle> handles;
    std::map<std::string, GameObjectHandle> names;
    // All objects are spawned before the inner tables are filled, and both outputs are passed so
    // that neither group is missing from the result.
    scene.spawnAll(world, parent, position, &handles, &names);
    pushHandles(L, handles);
    // Each inner table is on top when it is stored, with the outer one at -2; storing pops it, so
    // the second pair finds the same layout and popRef finds the outer table.
    lua_setfield(L, -2, "static");
    pushNames(L, names);
    lua_setfield(L, -2, "dynamic");
    return popRef(L);
}

krlb::Ref spawnAll(lua_State* L, engine::GrannySceneResource& scene, World& world) {
    // The short form gives the same two-part table, with the objects as roots at the origin.
    return spawnAllUnder(L, scene, world, GameObjectHandle(), {});
}

}  // namespace

// Registers into the given state alone, so each state whose scripts use these classes needs its
// own call. A null state is ignored.
void registerSkeletonBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    using Self = SkeletonComponent&;
    krlb::ClassBinder<engine::SkeletonResource>(L, "SkeletonResource")
        .defStatic("load", typedLoad<engine::SkeletonResource>);
    // Scripts call spawnAll with a world, or with a world, a parent and a position; no form takes
    // a parent alone.
    krlb::ClassBinder<engine::GrannySceneResource>(L, "GrannySceneResource")
        .defStatic("load", typedLoad<engine::GrannySceneResource>)
        .method<&spawnStaticModels>("spawnStaticModels")
        .method<&spawnDynamicModels>("spawnDynamicModels")
        .method("spawnAll", krlb::overloads<Fn<&spawnAll>, Fn<&spawnAllUnder>>);
    // The default layout belongs to the render sub-system but is offered as a property of the
    // component system, which is why its accessors are the functions above and not methods of the
    // class.
    hydra::detail::bindClass<SkeletonComponentSystem>(L, "SkeletonComponentSystem")
        .property<&defaultSkeletonLayout, &setDefaultSkeletonLayout>("default_skeleton_vertex_description");
    // The overloads of a name differ in their argument count: one argument is the name, two add
    // the options table, three add the duration. The track mask constants are meant for the
    // track_mask key of that table.
    hydra::detail::bindClass<SkeletonComponent>(L, "SkeletonComponent")
        .method(
            "play",
            krlb::overloads<Fn<&play, Params<Self, Text>>, Fn<&playWith, Params<Self, Text, krlb::Table>>>)
        .method("crossfade", krlb::overloads<Fn<&crossfade, Params<Self, Text>>,
                                             Fn<&crossfadeWith, Params<Self, Text, krlb::Table>>,
                                             Fn<&crossfadeOver, Params<Self, Text, krlb::Table, float>>>)
        .method("crossfadeFromFrozenPose",
                krlb::overloads<Fn<&crossfadeFrozen, Params<Self, Text>>,
                                Fn<&crossfadeFrozenWith, Params<Self, Text, krlb::Table>>,
                                Fn<&crossfadeFrozenOver, Params<Self, Text, krlb::Table, float>>>)
        .method<&stop>("stop")
        .method<&pause>("pause")
        .method<&resume>("resume")
        .method<&stopSingleAnimation>("stopSingleAnimation")
        .method<&boneWorldLocation>("getBoneWorldLocation")
        .method<&boneLocation>("getBoneLocation")
        .method<&currentAnimationName>("getCurrentAnimationName")
        .method<&setClockToEvent>("setAnimationClockToEvent")
        .constant("InvalidAnimationHandle", SkeletonComponent::InvalidAnimationHandle)
        .constant("TransformTrackMask", SkeletonComponent::TransformTrackMask)
        .constant("UVTrackMask", SkeletonComponent::UVTrackMask)
        .constant("TextTrackMask", SkeletonComponent::TextTrackMask)
        .constant("MatchAllTrackMask", SkeletonComponent::MatchAllTrackMask);
    // The bound state, bone index and bone are not offered to scripts, so the boolean returned by
    // bindToSkeletonAndBone is how they learn whether it worked.
    hydra::detail::bindClass<SkeletonAttachmentComponent>(L, "SkeletonAttachmentComponent")
        .method<&bindToSkeletonAndBone>("bindToSkeletonAndBone")
        .property<&attachmentOffset, &setAttachmentOffset>("offset")
        .property<&tracksPositionOnly, &setTracksPositionOnly>("tracks_position_only");
    (void)hydra::detail::bindClass<SkeletonRagdollComponent>(L, "SkeletonRagdollComponent");
    using Render = SkeletonRenderComponent&;
    // all_material_bindings and material_binding are two names for one getter. The setters taking
    // a URI spell out their parameter types so that a string selects them and a material object
    // the other form.
    hydra::detail::bindClass<SkeletonRenderComponent>(L, "SkeletonRenderComponent")
        .method<&refreshSkeletonInstance, krlb::ReturnTop>("refreshSkeletonInstance")
        .property<&renderTexture, &setRenderTextureUri>("texture")
        .method<&renderTextureOfUnit>("getTexture")
        .method("setTexture", krlb::overloads<Fn<&setRenderTexture, krlb::ReturnTop>,
                                              Fn<&setRenderTextureOfUnit, krlb::ReturnTop>>)
        .readOnly<&allBindings>("all_material_bindings")
        .readOnly<&allBindings>("material_binding")
        .readOnly<&opaqueBindings>("opaque_bindings")
        .readOnly<&transparentBindings>("transparent_bindings")
        .method<&bindingForMesh>("getMaterialBindingForMesh")
        .method("setMaterial", krlb::overloads<Fn<&setAllMaterial, krlb::ReturnTop>,
                                               Fn<&setAllMaterialUri, Params<Render, Text>, krlb::ReturnTop>>)
        .method("setOpaqueMaterial",
                krlb::overloads<Fn<&setOpaqueMaterial, krlb::ReturnTop>,
                                Fn<&setOpaqueMaterialUri, Params<Render, Text>, krlb::ReturnTop>>)
        .method("setTransparentMaterial",
                krlb::overloads<Fn<&setTransparentMaterial, krlb::ReturnTop>,
                                Fn<&setTransparentMaterialUri, Params<Render, Text>, krlb::ReturnTop>>)
        .method<&resetMaterials, krlb::ReturnTop>("resetMaterials")
        .property<&renderLayout, &setRenderLayout>("vertex_description");
    // Message fields are read-only: a script can look at a message but not change it through these
    // properties.
    hydra::detail::bindClass<SkeletonComponent_onAnimationStarted>(L, "SkeletonComponent_onAnimationStarted")
        .readOnly<&messageName<SkeletonComponent_onAnimationStarted>>("name")
        .readOnly<&messageHandle<SkeletonComponent_onAnimationStarted>>("handle");
    hydra::detail::bindClass<SkeletonComponent_onAnimationWillStop>(L,
                                                                    "SkeletonComponent_onAnimationWillStop")
        .readOnly<&messageName<SkeletonComponent_onAnimationWillStop>>("name")
        .readOnly<&messageHandle<SkeletonComponent_onAnimationWillStop>>("handle");
    // With no handle on this message, a script that tracks animations by handle has to use the
    // will-stop message, which carries both name and handle.
    hydra::detail::bindClass<SkeletonComponent_onAnimationStopped>(L, "SkeletonComponent_onAnimationStopped")
        .readOnly<&messageName<SkeletonComponent_onAnimationStopped>>("name");
    hydra::detail::bindClass<SkeletonComponent_onAnimationEvent>(L, "SkeletonComponent_onAnimationEvent")
        .readOnly<&messageName<SkeletonComponent_onAnimationEvent>>("name")
        .readOnly<&messageEvent>("event")
        .readOnly<&messageHandle<SkeletonComponent_onAnimationEvent>>("handle");
    // A readable and writable property, so a script can hang its own table on the behaviour and
    // fetch it again later.
    hydra::detail::bindClass<SkeletonLuaBehavior>(L, "SkeletonLuaBehavior")
        .property<&behaviorLua, &setBehaviorLua>("lua");
}

}  // namespace engine::lua
