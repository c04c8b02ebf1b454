/*
 * Turns the object tree of the shared effect data into actors and keeps them in step with a single
 * playback time. spawn() walks the tree through spawnChild(), which files each object with a weak
 * link to its actor in m_actors; apply() goes through that list and writes the values sampled at
 * m_time. update(), stop() and seek() move m_time and then call apply(). A seek before spawn() is
 * not lost: the list is still empty then, and spawn() ends by showing whatever time was set.
 */
#include "engine/effects/kRXEffectResource.h"

#include "engine/core/dbg/Print.h"
#include "engine/effects/kRXEffectSDObject.h"
#include "engine/effects/kRXEffectSDSpriteObject.h"
#include "engine/effects/kRXEffectSharedData.h"
#include "engine/effects/kRXRootActor.h"
#include "engine/resources/TextureResource.h"
#include "engine/scene/SpriteActor.h"
#include "krlb/Function.h"

KR_CLASS_IMPL(engine::kRXEffectResource, engine::Resource, "engine::kRXEffectResource")

namespace engine {

template <>
void TypedCallbackSignal<void(kRXEffectResource*)>::connectScriptFunction(const krlb::Ref& function) {
    lua_State* const L = function.state();
    if (L == nullptr) {
        disconnect();
        return;
    }
    // Any value: one that cannot be called fails at the call, and the failure goes to the
    // script-error report. The effect goes to the script as a shared value, so that a script keeping
    // it keeps the effect alive.
    function.push(L);
    // luaL_ref pops the value just pushed, which leaves the Lua stack as it was, and its registry
    // slot keeps the function from being collected.
    const krlb::Function script(L, luaL_ref(L, LUA_REGISTRYINDEX));
    connect([script](kRXEffectResource* effect) {
        std::shared_ptr<kRXEffectResource> shared;
        if (effect != nullptr) {
            shared = std::static_pointer_cast<kRXEffectResource>(effect->weak_from_this().lock());
        }
        script(shared);
    });
}

kRXEffectResource::kRXEffectResource(ResourceLoader* loader, kRXEffectSharedData* data)
    : Resource(loader), m_shared_data(data), m_duration(data != nullptr ? data->getDuration() : 0.0F) {}

kRXEffectResource::~kRXEffectResource() = default;

kRXRootActor* kRXEffectResource::spawn(ActorBase* owner) {
    if (m_spawned) {
        dbg::print("kRXEffectResource::spawn - This resource cannot spawn more than one effect.");
        return nullptr;
    }
    auto self = std::static_pointer_cast<kRXEffectResource>(weak_from_this().lock());
    if (!self) {
        dbg::print("kRXEffectResource::spawn - WARNING - the effect is owned by no shared pointer");
        return nullptr;
    }
    auto made = std::make_unique<kRXRootActor>();
    made->setEffect(std::move(self));
    kRXRootActor* const root = ActorBase::spawn(owner, std::move(made));
    if (root == nullptr) {
        return nullptr;
    }
    m_root = ActorLink(root);
    if (m_shared_data != nullptr) {
        for (const std::unique_ptr<kRXEffectSDObject>& object : m_shared_data->getObjects()) {
            (void)spawnChild(root, *object);
        }
    }
    // Set only once a root exists, so a call that failed earlier can be repeated with another
    // owner.
    m_spawned = true;
    apply();
    return root;
}

ActorBase* kRXEffectResource::spawnChild(ActorBase* parent, const kRXEffectSDObject& object) {
    ActorBase* actor = nullptr;
    // An invisible sprite gets a plain actor, like an object of any other type: it has no texture,
    // but its children still need a parent that carries its location, rotation and scale.
    if (object.getType() == kRXEffectSDObject::kSpriteType && object.isVisible()) {
        auto* const sprite = ActorBase::spawn(parent, std::make_unique<SpriteActor>());
        const auto* const spriteObject = dynamic_cast<const kRXEffectSDSpriteObject*>(&object);
        if (sprite != nullptr) {
            if (spriteObject != nullptr && spriteObject->getTexture()) {
                const std::shared_ptr<TextureResource>& texture = spriteObject->getTexture();
                sprite->setTexture(0, texture);
                sprite->setSize(Vector2<float>(static_cast<float>(texture->getSize().x),
                                               static_cast<float>(texture->getSize().y)));
            } else {
                dbg::print("kRXEffectResource::spawnChild - Child texture was not loaded!");
            }
        }
        actor = sprite;
    } else {
        actor = ActorBase::spawn(parent, std::make_unique<ActorBase>());
    }
    if (actor == nullptr) {
        return nullptr;
    }
    // An object whose actor was refused is left out together with its whole subtree. The key is
    // the object's address, so the shared data must outlive this list.
    m_actors.emplace_back(&object, ActorLink(actor));
    for (const std::unique_ptr<kRXEffectSDObject>& child : object.getChildren()) {
        (void)spawnChild(actor, *child);
    }
    return actor;
}

void kRXEffectResource::apply() {
    for (const auto& [object, link] : m_actors) {
        ActorBase* const actor = link.get();
        if (actor == nullptr) {
            continue;
        }
        actor->setLocation(object->sample(m_time, kRXEffectSDObject::kLocationTrack));
        actor->setRotation(object->sample(m_time, kRXEffectSDObject::kRotationTrack));
        actor->setScale(object->sample(m_time, kRXEffectSDObject::kScaleTrack));
        actor->setColor(object->sampleColor(m_time));
    }
}

void kRXEffectResource::update(float dt) {
    if (!m_playing) {
        return;
    }
    // The end callback may let go of every other reference to this instance.
    const std::shared_ptr<Resource> keep = weak_from_this().lock();
    m_time += dt;
    if (m_time >= m_duration) {
        if (m_looping) {
            // With a duration of 2, a time of 1.9 and a dt of 0.3, the sum 2.2 wraps to 0.2, so
            // the overshoot is kept. One duration comes off per update, however large dt is.
            m_time -= m_duration;
        } else {
            m_time = m_duration;
            // Cleared before the signal so that a play() inside a callback sticks. The apply()
            // below then shows the time the callback left, for example 0 after stop().
            m_playing = false;
            m_end_signal(this);
        }
    }
    apply();
}

void kRXEffectResource::stop() {
    m_playing = false;
    m_time = 0.0F;
    apply();
}

// The playing flag is untouched: a playing effect sought beyond its duration wraps or ends on its
// next update.
void kRXEffectResource::seek(float seconds) {
    m_time = seconds;
    apply();
}

kRXRootActor* kRXEffectResource::getRootActor() const {
    // The cast holds because spawn() sets m_root from a kRXRootActor.
    return static_cast<kRXRootActor*>(m_root.get());
}

ActorBase* kRXEffectResource::getActor(const kRXEffectSDObject* object) const {
    for (const auto& [known, link] : m_actors) {
        if (known == object) {
            return link.get();
        }
    }
    return nullptr;
}

}  // namespace engine
