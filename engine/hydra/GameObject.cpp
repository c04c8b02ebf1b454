#include "engine/hydra/GameObject.h"

#include "engine/core/MurmurHash3.h"
#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/GameObject_onComponentRemoved.h"
#include "engine/hydra/GameObject_onLayerChanged.h"
#include "engine/hydra/GameObject_onOwnerChanged.h"
#include "engine/hydra/GameObject_onStaticChanged.h"
#include "engine/hydra/GameObject_onWillChangeHierarchy.h"
#include "engine/hydra/MessageDispatcher.h"
#include "engine/hydra/RenderComponent.h"
#include "engine/hydra/TaskComponent.h"
#include "engine/hydra/TaskComponentSystem.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/TransformComponentSystem.h"
#include "engine/hydra/World.h"

KR_CLASS_IMPL(engine::hydra::GameObject, engine::class_base, "engine::hydra::GameObject")
KR_CLASS_METADATA(engine::hydra::GameObject,
                  engine::hydra::ClassMetadata::forObject<engine::hydra::GameObject>())

namespace engine::hydra {

namespace {

// The class right below Component among the ancestors of `cls` (or `cls` itself).
const casting::class_info& familyOf(const casting::class_info& cls) {
    const casting::class_info* family = &cls;
    while (family->m_base != nullptr && family->m_base != &Component::staticClassInfo()) {
        family = family->m_base;
    }
    return *family;
}

}  // namespace

GameObject::~GameObject() = default;

World* GameObject::getWorld() const {
    return m_manager == nullptr ? nullptr : m_manager->getWorld();
}

std::uint32_t GameObject::hashLabel(const std::string& label) {
    std::uint32_t hash = 0;
    MurmurHash3_x86_32(label.data(), static_cast<std::int32_t>(label.size()), 0, &hash);
    return hash;
}

Component* GameObject::firstComponent() const {
    return m_components.m_next == &m_components ? nullptr : Component::fromNode(m_components.m_next);
}

Component* GameObject::nextComponent(const Component* component) const {
    const detail::ComponentListNode* const next = const_cast<Component*>(component)->node()->m_next;
    return next == &m_components ? nullptr
                                 : Component::fromNode(const_cast<detail::ComponentListNode*>(next));
}

Component* GameObject::addComponent(const casting::class_info& cls, const class_base* initialData) {
    World* const world = getWorld();
    if (m_destroyed || world == nullptr) {
        return nullptr;
    }
    if (!cls.isA(Component::staticClassInfo()) || &cls == &Component::staticClassInfo()) {
        dbg::print("GameObject::addComponent - WARNING - %s is no component class", cls.m_name);
        return nullptr;
    }
    const ClassMetadata* const metadata = ClassMetadata::of(cls);
    if (metadata != nullptr && metadata->uniquePerObject != 0) {
        if (Component* const existing = getComponent(familyOf(cls))) {
            return existing->classInfo().isA(cls) ? existing : nullptr;
        }
    }
    Component* const component = world->createComponent(cls, this);
    if (component == nullptr) {
        return nullptr;
    }
    // Cached before `attached`, which links the transform through the cache.
    if (auto* const transform = TransformComponent::fast_cast(component)) {
        m_transform_component = transform;
    } else if (auto* const render = RenderComponent::fast_cast(component)) {
        m_render_component = render;
    }
    detail::ComponentListNode* const node = component->node();
    node->m_prev = m_components.m_prev;
    node->m_next = &m_components;
    m_components.m_prev->m_next = node;
    m_components.m_prev = node;
    ++m_component_count;
    component->attached(initialData);
    return component;
}

void GameObject::unlinkComponent(Component* component) {
    detail::ComponentListNode* const node = component->node();
    node->m_prev->m_next = node->m_next;
    node->m_next->m_prev = node->m_prev;
    node->m_next = node;
    node->m_prev = node;
    --m_component_count;
    component->m_game_object = nullptr;
}

Component* GameObject::getComponent(const casting::class_info& cls) const {
    for (Component* c = firstComponent(); c != nullptr; c = nextComponent(c)) {
        if (!c->m_destroyed && c->classInfo().isA(cls)) {
            return c;
        }
    }
    return nullptr;
}

void GameObject::getAllComponents(std::vector<Component*>& out, const casting::class_info& cls) const {
    out.clear();
    for (Component* c = firstComponent(); c != nullptr; c = nextComponent(c)) {
        if (!c->m_destroyed && c->classInfo().isA(cls)) {
            out.push_back(c);
        }
    }
}

Component* GameObject::findComponentById(std::int32_t id) const {
    for (Component* c = firstComponent(); c != nullptr; c = nextComponent(c)) {
        if (!c->m_destroyed && c->m_id == id) {
            return c;
        }
    }
    return nullptr;
}

void GameObject::retireComponent(Component* component) {
    if (World* const world = getWorld()) {
        world->destroyComponent(component);
    }
    component->detached();
    // Its detach hook is the last to see it: from here on every value of it reads as destroyed, as
    // its handles do.
    component->endLife();
}

void GameObject::removeComponent(Component* component) {
    if (component == nullptr || component->m_destroyed || component->m_game_object != this) {
        return;
    }
    if (component == m_transform_component) {
        // A tween that the task system steps from its own copy writes to the transform it found.
        if (auto* const tasks = getComponent<TaskComponent>()) {
            TaskComponentSystem::leavePackedStep(*tasks);
        }
        m_transform_component = nullptr;
    } else if (component == m_render_component) {
        m_render_component = nullptr;
    }
    retireComponent(component);
    GameObject_onComponentRemoved removed(&component->classInfo());
    sendMessage(&removed);
}

void GameObject::removeComponent(const casting::class_info& cls) {
    const ClassMetadata* const metadata = ClassMetadata::of(cls);
    const bool unique = metadata != nullptr && metadata->uniquePerObject != 0;
    // Components that handlers add meanwhile come after the present tail and are left alone.
    Component* const last =
        m_components.m_prev == &m_components ? nullptr : Component::fromNode(m_components.m_prev);
    for (Component* c = firstComponent(); c != nullptr; c = c == last ? nullptr : nextComponent(c)) {
        if (!c->m_destroyed && c->m_game_object == this && c->classInfo().isA(cls)) {
            removeComponent(c);
            if (unique) {
                return;
            }
        }
    }
}

bool GameObject::sendMessage(Message* message, std::int32_t mode) {
    World* const world = getWorld();
    if (m_destroyed || message == nullptr || world == nullptr) {
        return false;
    }
    return world->getDispatcher().dispatch(this, message, mode);
}

bool GameObject::markDestroyed() {
    if (m_destroyed) {
        return false;
    }
    m_destroyed = true;
    for (Component* c = firstComponent(); c != nullptr; c = nextComponent(c)) {
        if (!c->m_destroyed) {
            retireComponent(c);
        }
        c->m_game_object = nullptr;
    }
    return true;
}

void GameObject::destroy() {
    if (markDestroyed() && m_manager != nullptr) {
        m_manager->destroy(this);
    }
}

void GameObject::setLabel(const std::string& label) {
    m_label = label;
    m_label_hash = hashLabel(label);
}

GameObjectHandle GameObject::spawn() {
    if (m_destroyed || m_manager == nullptr) {
        return {};
    }
    const GameObjectHandle handle = m_manager->create();
    if (GameObject* const child = handle.get()) {
        m_manager->link(this, child);
    }
    return handle;
}

namespace {

// Whether `object` may move under `owner` (null: become a root).
bool mayBeOwnedBy(const GameObject* object, const GameObject* owner) {
    if (owner == nullptr) {
        return true;
    }
    if (owner->isDestroyed() || owner->getManager() != object->getManager()) {
        return false;
    }
    for (const GameObject* o = owner; o != nullptr; o = o->getOwnerPointer()) {
        if (o == object) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool GameObject::setOwner(const GameObjectHandle& newOwnerHandle) {
    if (m_destroyed || m_manager == nullptr) {
        return false;
    }
    GameObject* const newOwner = newOwnerHandle.get();
    GameObject* const oldOwner = m_owner;
    if (newOwner == oldOwner) {
        return true;
    }
    if (!mayBeOwnedBy(this, newOwner)) {
        dbg::print(
            "GameObject::setOwner - WARNING - object %d cannot be owned by object %d (itself, a descendant "
            "or of another world)",
            m_serial, newOwner->m_serial);
        return false;
    }
    GameObject_onWillChangeHierarchy willChange(this, oldOwner, newOwner);
    sendMessage(&willChange, kDepthFirst);
    // The handlers may have destroyed either object or rearranged the tree.
    if (m_destroyed) {
        return false;
    }
    if (!mayBeOwnedBy(this, newOwner)) {
        // What the handlers prepared for the move (transform links among it) is turned back.
        GameObject_onWillChangeHierarchy calledOff(this, newOwner, oldOwner);
        sendMessage(&calledOff, kDepthFirst);
        return false;
    }
    m_manager->link(newOwner, this);
    GameObject_onOwnerChanged changed;
    sendMessage(&changed);
    return true;
}

GameObjectHandle GameObject::getOwner() const {
    return m_owner == nullptr ? GameObjectHandle() : GameObjectHandle(m_owner);
}

void GameObject::setLayers(std::uint32_t layers) {
    if (layers == m_layers) {
        return;
    }
    const std::uint32_t old = m_layers;
    m_layers = layers;
    GameObject_onLayerChanged changed(old, layers);
    sendMessage(&changed);
}

void GameObject::addLayer(std::uint32_t bits) {
    if ((m_layers & bits) != bits) {
        setLayers(m_layers | bits);
    }
}

void GameObject::removeLayer(std::uint32_t bits) {
    if ((m_layers & bits) != 0) {
        setLayers(m_layers & ~bits);
    }
}

void GameObject::setStatic(bool isStatic) {
    if (isStatic == m_static) {
        return;
    }
    m_static = isStatic;
    GameObject_onStaticChanged changed(isStatic);
    sendMessage(&changed);
}

TransformComponent* GameObject::ensureTransform() {
    if (m_destroyed) {
        m_transform_component = TransformComponentSystem::standIn();
        return m_transform_component;
    }
    if (m_transform_component == nullptr) {
        m_transform_component = addComponent<TransformComponent>();
    }
    return m_transform_component;
}

void GameObject::getDescendants(std::vector<GameObject*>& out) const {
    if (m_manager != nullptr) {
        m_manager->collectDescendants(this, out, kDepthFirst);
    }
}

std::uint32_t GameObject::getChildCount() const {
    return m_manager == nullptr ? 0 : m_manager->childList(this).count;
}

GameObject* GameObject::getChild(std::uint32_t index) const {
    if (m_manager == nullptr) {
        return nullptr;
    }
    const detail::ChildList& list = m_manager->childList(this);
    return index < list.count ? list.data[index] : nullptr;
}

GameObject::ChildIterator::ChildIterator(const GameObject* object, std::uint32_t index)
    : m_object(object), m_index(index) {
    skipDestroyed();
}

void GameObject::ChildIterator::skipDestroyed() {
    const std::uint32_t count = m_object->getChildCount();
    while (m_index < count && m_object->getChild(m_index)->isDestroyed()) {
        ++m_index;
    }
}

GameObjectHandle GameObject::ChildIterator::operator*() const {
    return GameObjectHandle(m_object->getChild(m_index));
}

GameObject::ChildIterator& GameObject::ChildIterator::operator++() {
    ++m_index;
    skipDestroyed();
    return *this;
}

GameObject::ChildIterator GameObject::ChildRange::end() const {
    return {object, object->getChildCount()};
}

}  // namespace engine::hydra
