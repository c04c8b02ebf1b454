#include "engine/lua/bindings/ActorBindings.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/URI.h"
#include "engine/effects/EffectActor.h"
#include "engine/effects/kRXEffectResource.h"
#include "engine/lua/bindings/BindingConventions.h"
#include "engine/lua/bindings/TableReader.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/Resource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/BasicGame.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Game.h"
#include "engine/scene/RootGame.h"
#include "engine/scene/RootWindow.h"
#include "engine/scene/SingleTouchWindowGame.h"
#include "engine/scene/SpriteActor.h"
#include "engine/scene/WindowGame.h"
#include "engine/scene/actions/Action.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

using V3f = Vector3<float>;
using Colour = Color<float>;
using Texture = std::shared_ptr<TextureResource>;

// ---- Resources

Texture textureOn(const ActorBase& actor, int unit) {
    const auto& binding = actor.getMaterialBinding();
    return binding ? binding->getTexture(unit) : nullptr;
}
Texture firstTexture(const ActorBase& actor) {
    return textureOn(actor, 0);
}
void setTextureURI(ActorBase& actor, const std::string& uri) {
    actor.setTexture(URI(uri));
}
void setTexture(ActorBase& actor, Texture texture) {
    actor.setTexture(std::move(texture));
}
void setTextureOnUnit(ActorBase& actor, int unit, Texture texture) {
    actor.setTexture(unit, std::move(texture));
}
// A texture that does not load empties the unit.
void loadTextureOnUnit(ActorBase& actor, int unit, const std::string& uri) {
    actor.setTexture(unit, Resources::instance().get<TextureResource>(URI(uri)));
}
void loadTextureOnUnitWithOptions(lua_State* L, ActorBase& actor, int unit, const std::string& uri,
                                  const krlb::Table& /*options*/) {
    const auto options = Resources::createLoadOptions(readTextureOptions(L, 4));
    actor.setTexture(unit, Resources::instance().get<TextureResource>(URI(uri), options.get()));
}

void setMeshURI(ActorBase& actor, const std::string& uri) {
    actor.setMesh(URI(uri));
}
// Any resource; only a mesh is taken.
void setMeshResource(ActorBase& actor, const std::shared_ptr<Resource>& resource) {
    if (auto mesh = casting::fast_cast<MeshResource>(resource)) {
        actor.setMesh(std::move(mesh));
    }
}
void clearMesh(ActorBase& actor) {
    actor.setMesh(std::shared_ptr<MeshResource>());
}

void setMaterialURI(ActorBase& actor, const std::string& uri) {
    actor.setMaterial(URI(uri));
}
void setMaterial(ActorBase& actor, std::shared_ptr<Material> material) {
    actor.setMaterial(std::move(material));
}

// ---- The tree

// An actor under itself would make every walk of the tree endless.
void refuseCycle(lua_State* L, const ActorBase& actor, const ActorBase* owner, const char* operation) {
    for (const ActorBase* a = owner; a != nullptr; a = a->getOwner()) {
        if (a == &actor) {
            krlb::raise(L, std::string("ActorBase::") + operation +
                               " - an actor cannot be placed under itself or its own children");
        }
    }
}

// The description is read first: its fields may run script code. An actor that an owner holds
// already is spawned again where it is held; any other must be the script's to hand over, and its
// new owner holds it from now on.
ActorBase* spawn(lua_State* L, ActorBase& owner, ActorBase& actor) {
    const ActorDescription description = lua_istable(L, 3) ? readActorDescription(L, 3) : ActorDescription{};
    refuseCycle(L, actor, &owner, "spawn");
    if (actor.getOwner() != nullptr) {
        return ActorBase::respawn(&owner, &actor, description);
    }
    return ActorBase::spawn(&owner, adopt<ActorBase>(L, 2, "ActorBase"), description);
}

// Placing an actor that nobody holds hands it to its owner, so the script must own it; taking one
// out of the tree (nil) hands it back to the script.
void setOwner(lua_State* L, ActorBase& actor, ActorBase* owner) {
    if (owner == actor.getOwner()) {
        return;
    }
    if (owner == nullptr) {
        actor.setOwner(nullptr);
        giveBack(L, std::unique_ptr<ActorBase>(&actor));
        return;
    }
    refuseCycle(L, actor, owner, "setOwner");
    if (actor.getOwner() != nullptr) {
        actor.setOwner(owner);
        return;
    }
    std::unique_ptr<ActorBase> mine = adopt<ActorBase>(L, 1, "ActorBase");
    actor.setOwner(owner);
    if (actor.getOwner() == owner) {
        (void)mine.release();
    } else {
        giveBack(L, std::move(mine));
    }
}

// The owned actors under the keys 1 to n, skipping the places that moved children left.
krlb::Ref allOwned(lua_State* L, const ActorBase& actor) {
    lua_createtable(L, static_cast<int>(std::min<std::size_t>(actor.getNumOwned(), 1U << 20U)), 0);
    int key = 0;
    for (const std::unique_ptr<ActorBase>& child : actor.getAllOwned()) {
        if (child) {
            krlb::push(L, child.get());
            lua_rawseti(L, -2, ++key);
        }
    }
    krlb::Ref table = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    return table;
}

ActorBase* lowestCommonAncestor(ActorBase& a, ActorBase& b) {
    return ActorBase::getLowestCommonAncestor(&a, &b);
}

void addAction(lua_State* L, ActorBase& actor, actions::Action& /*action*/) {
    (void)actor.addAction(adopt<actions::Action>(L, 2, "Action"));
}

// The window is shown as the most derived class bound (a RootWindow once the widgets are bound).
ActorBase* windowOf(const WindowGame& game) {
    return game.getWindow();
}

void bindActorBase(krlb::ClassBinder<ActorBase>& actor) {
    using krlb::Exactly;
    using krlb::Fn;
    using krlb::Params;
    actor.constructor<>()
        .readOnly<&ActorBase::getId>("id")
        .property<&ActorBase::getLabel, &ActorBase::setLabel>("label")
        .property<&firstTexture, &setTextureURI>("texture")
        .property<&ActorBase::getMesh, &setMeshURI>("mesh")
        .property<&ActorBase::getMaterial, &setMaterialURI>("material")
        .readOnly<&ActorBase::getMaterialBinding>("material_binding")
        .property<&ActorBase::getLocation, &ActorBase::setLocation>("location")
        .property<&ActorBase::getScale, &ActorBase::setScale>("scale")
        .property<&ActorBase::getRotation, &ActorBase::setRotation>("rotation")
        .property<&ActorBase::getColor, &ActorBase::setColor>("color")
        .property<&ActorBase::getForceColor, &ActorBase::setForceColor>("force_color")
        .property<&ActorBase::isHidden, &ActorBase::setHidden>("hidden")
        .property<&ActorBase::getHiddenRecursive, &ActorBase::setHiddenRecursive>("hidden_recursive")
        .property<&ActorBase::getDeltaTimeFactor, &ActorBase::setDeltaTimeFactor>("delta_time_factor")
        .property<&ActorBase::getLua, &ActorBase::setLua>("lua")
        .property<&ActorBase::getRenderableOnlyIfCameraTargetNode,
                  &ActorBase::setRenderableOnlyIfCameraTargetNode>("renderable_only_if_camera_target_node")
        .property<&ActorBase::getStatic, &ActorBase::setStatic>("static");

    actor
        .method("setTexture",
                krlb::overloads<Fn<&setTexture>,
                                Fn<&loadTextureOnUnit, Params<ActorBase&, int, Exactly<std::string>>>,
                                Fn<&setTextureOnUnit>,
                                Fn<&loadTextureOnUnitWithOptions,
                                   Params<lua_State*, ActorBase&, int, Exactly<std::string>, krlb::Table>>>)
        .method<&textureOn>("getTexture")
        .method("setMesh", krlb::overloads<Fn<&setMeshResource>>)
        .method<&clearMesh>("clearMesh")
        .method<&setMaterial>("setMaterial");

    actor.method<&ActorBase::destroy>("destroy")
        .method<&ActorBase::isDestroyed>("isDestroyed")
        .method<&spawn>("spawn")
        .method<&setOwner>("setOwner")
        .method<&ActorBase::getOwner>("getOwner")
        .method<&ActorBase::getDepth>("getDepth")
        .method<&ActorBase::getNumOwned>("getNumOwned")
        .method<&ActorBase::getOwned>("getOwned")
        .method<&allOwned>("getAllOwned")
        .method<&ActorBase::destroyOwned>("destroyOwned")
        .method<&ActorBase::getRootGame>("getRootGame")
        .method<&ActorBase::getGame>("getGame")
        .method<&ActorBase::getEngine>("getEngine")
        .method<&ActorBase::getWorldLocation>("getWorldLocation")
        .method<&ActorBase::getRelativeLocation>("getRelativeLocation")
        .method<&addAction>("addAction")
        .method<&ActorBase::clearActions>("clearActions")
        .method<&ActorBase::hasActions>("hasActions")
        .defStatic<&lowestCommonAncestor>("getLowestCommonAncestor");
}

// ---- Effect actors

// The script value an effect actor's end callback calls with the actor. Its type is what lets the
// getter tell a script's callback from one set by native code.
class EffectEndBridge {
public:
    explicit EffectEndBridge(krlb::Ref value) : m_value(std::move(value)) {}

    void operator()(EffectActor* actor) const {
        lua_State* const L = m_value.state();
        if (L == nullptr) {
            return;
        }
        const int top = lua_gettop(L);
        m_value.push(L);
        krlb::push(L, actor);
        if (krlb::protectedCall(L, 1, 0, 0) != 0) {
            krlb::scriptErrorCallback(krlb::formatError(L));
        }
        lua_settop(L, top);
    }

    [[nodiscard]] const krlb::Ref& value() const { return m_value; }

private:
    krlb::Ref m_value;
};

void setEffectURI(EffectActor& actor, const std::string& uri) {
    actor.setEffect(URI(uri));
}
void setEffect(EffectActor& actor, std::shared_ptr<kRXEffectResource> effect) {
    actor.setEffect(std::move(effect));
}
// nil clears the callback: a script that lets go of its handler hears nothing more.
void setOnEffectEnd(EffectActor& actor, krlb::Ref value) {
    if (value.empty() || value.type() == LUA_TNIL) {
        actor.setOnEffectEnd(nullptr);
        return;
    }
    actor.setOnEffectEnd(EffectEndBridge(std::move(value)));
}
krlb::Ref getOnEffectEnd(const EffectActor& actor) {
    const auto* const bridge = actor.getOnEffectEnd().target<EffectEndBridge>();
    return bridge != nullptr ? bridge->value() : krlb::Ref();
}

// ---- Particle systems

unsigned maxParticles(const ParticleSystem& system) {
    return static_cast<unsigned>(system.getMaxParticles());
}
unsigned shapeOf(const ParticleSystem& system) {
    return static_cast<unsigned>(system.getShape());
}
// A v2f is converted component by component (truncated, as numbers are), not copied as raw bits.
void setSpawnCounts(lua_State* L, ParticleSystem& system, const krlb::Ref& /*range*/) {
    if (krlb::Stack<Vector2<int>>::match(L, 2)) {
        system.setParticlesPerSpawnRange(krlb::check<Vector2<int>>(L, 2));
        return;
    }
    const Vector2<float> range = krlb::check<Vector2<float>>(L, 2);
    system.setParticlesPerSpawnRange(
        Vector2<int>(krlb::fromNumber<int>(range.x), krlb::fromNumber<int>(range.y)));
}
void setReferenceActor(ParticleSystem& system, ActorBase* actor) {
    system.setReferenceActor(actor);
}

void bindParticleSystem(krlb::ClassBinder<ParticleSystem>& particles) {
    using P = ParticleSystem;
    particles.constructor<>()
        .property<&maxParticles, &P::setMaxParticles>("max_particles")
        .property<&P::getParticleSize, &P::setParticleSize>("particle_size")
        .property<&P::getExplosion, &P::setExplosion>("explosion")
        .property<&P::getLifetime, &P::setLifetime>("lifetime")
        .property<&shapeOf, &P::setShape>("shape")
        .property<&P::getLifetimeRange, &P::setLifetimeRange>("lifetime_range")
        .property<&P::getParticlesPerSpawnRange, &setSpawnCounts>("particles_per_spawn_range")
        .property<&P::getSpawnFrequencyRange, &P::setSpawnFrequencyRange>("spawn_frequency_range")
        .property<&P::getSpeedRange, &P::setSpeedRange>("speed_range")
        .property<&P::getAccelerationRangeX, &P::setAccelerationRangeX>("acceleration_range_x")
        .property<&P::getAccelerationRangeY, &P::setAccelerationRangeY>("acceleration_range_y")
        .property<&P::getPositionRange, &P::setPositionRange>("position_range")
        .property<&P::getInitialRotationRange, &P::setInitialRotationRange>("initial_rotation_range")
        .property<&P::getRotationSpeedRange, &P::setRotationSpeedRange>("rotation_speed_range")
        .property<&P::getSpawnRectangleSize, &P::setSpawnRectangleSize>("spawn_rectangle_size")
        .property<&P::getConeAngleRange, &P::setConeAngleRange>("cone_angle_range")
        .property<&P::getFollowSystem, &P::setFollowSystem>("follow_system")
        .method<&setReferenceActor>("setReferenceActor")
        .method<&P::clearScaleRanges>("clearScaleRanges")
        .method<&P::addScaleRange>("addScaleRange")
        .method<&P::clearColorRanges>("clearColorRanges")
        .method<&P::addColorRange>("addColorRange");
    particles.constant("Sphere", static_cast<int>(P::Sphere)).constant("Cone", static_cast<int>(P::Cone));
}

}  // namespace

ActorDescription readActorDescription(lua_State* L, int index) {
    const TableReader table(L, index);
    ActorDescription d;
    if (auto v = table.string("label")) {
        d.label = std::move(*v);
    }
    if (auto v = table.string("texture")) {
        d.texture = std::move(*v);
    }
    if (auto v = table.string("mesh")) {
        d.mesh = std::move(*v);
    }
    if (auto v = table.string("material")) {
        d.material = std::move(*v);
    }
    if (auto v = table.exactly<V3f>("location", V3f())) {
        d.location = *v;
    }
    if (auto v = table.exactly<V3f>("scale", V3f())) {
        d.scale = *v;
    }
    if (auto v = table.exactly<V3f>("rotation", V3f())) {
        d.rotation = *v;
    }
    if (auto v = table.exactly<Colour>("color", Colour(0.0F, 0.0F, 0.0F, 0.0F))) {
        d.color = *v;
    }
    if (auto v = table.boolean("force_color")) {
        d.force_color = *v;
    }
    if (auto v = table.number("delta_time_factor")) {
        d.delta_time_factor = krlb::fromNumber<float>(*v);
    }
    if (auto v = table.boolean("hidden")) {
        d.hidden = *v;
    }
    if (auto v = table.boolean("hidden_recursive")) {
        d.hidden_recursive = *v;
    }
    return d;
}

TextureOptions readTextureOptions(lua_State* L, int index) {
    const TableReader table(L, index);
    TextureOptions options;
    if (auto v = table.number("format")) {
        options.format = std::clamp(krlb::fromNumber<std::int32_t>(*v), 0, 5);
    }
    if (auto v = table.boolean("mipmaps")) {
        options.mipmaps = *v;
    }
    if (auto v = table.boolean("force_power_of_two")) {
        options.force_power_of_two = *v;
    }
    return options;
}

void registerActorBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    krlb::ClassBinder<ActorBase> actor(L, "ActorBase");
    bindActorBase(actor);
    krlb::ClassBinder<SpriteActor>(L, "SpriteActor")
        .constructor<>()
        .property<&SpriteActor::getSize, &SpriteActor::setSize>("size");
    krlb::ClassBinder<EffectActor>(L, "EffectActor")
        .constructor<>()
        .property<&EffectActor::getEffect, &setEffectURI>("effect")
        .method<&setEffect>("setEffect")
        .property<&EffectActor::isLooping, &EffectActor::setLooping>("looping")
        .method<&EffectActor::play>("play")
        .method<&EffectActor::pause>("pause")
        .method<&EffectActor::stop>("stop")
        .method<&EffectActor::seek>("seek")
        .property<&getOnEffectEnd, &setOnEffectEnd>("on_effect_end");
    krlb::ClassBinder<ParticleSystem> particles(L, "ParticleSystem");
    bindParticleSystem(particles);
    krlb::ClassBinder<Game>(L, "Game").constructor<>();
    krlb::ClassBinder<WindowGame>(L, "WindowGame").constructor<>().method<&windowOf>("getWindow");
    krlb::ClassBinder<SingleTouchWindowGame>(L, "SingleTouchWindowGame").constructor<>();
    krlb::ClassBinder<BasicGame>(L, "BasicGame").constructor<>().method<&BasicGame::getScene>("getScene");
    krlb::ClassBinder<RootGame>(L, "RootGame").constructor<>();
}

}  // namespace engine::lua
