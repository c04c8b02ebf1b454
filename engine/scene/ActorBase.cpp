#include "engine/scene/ActorBase.h"

#include <algorithm>

#include "engine/core/dbg/Print.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/NullMaterialBinding.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "engine/scene/Game.h"
#include "engine/scene/RootGame.h"
#include "engine/scene/ScriptHook.h"
#include "engine/scene/actions/SequenceAction.h"

KR_CLASS_IMPL(engine::ActorBase, engine::class_base, "engine::ActorBase")

namespace engine {

namespace {

constexpr float kDegreesToRadians = 0.017453292F;
constexpr float kRadiansToDegrees = 57.295776F;

// Main thread only, like everything that makes actors.
std::uint32_t g_next_actor_id = 1;

}  // namespace

ActorBase::ActorBase() : m_id(g_next_actor_id++) {
    // Named outright: no derived class exists yet to take the call.
    ActorBase::setMaterial(
        Resources::instance().get<Material>(Material::builtinURI(Material::DefaultTransparent)));
}

ActorBase::~ActorBase() {
    // Links and script values read the actor as gone while its children go.
    endLife();
    // Deleted directly while an owner holds it: the owner's slot must not delete it again.
    if (std::unique_ptr<ActorBase>* const slot = slotInOwner()) {
        (void)slot->release();
        notePurge(m_owner);
    }
    // The purge deletes children first; an actor deleted with children still under it takes them
    // along, once they no longer point at what is left of it.
    for (const std::unique_ptr<ActorBase>& child : m_owned) {
        if (child) {
            child->m_owner = nullptr;
        }
    }
    m_owned.clear();
}

std::unique_ptr<ActorBase>* ActorBase::slotInOwner() {
    if (m_owner == nullptr || m_slot >= m_owner->m_owned.size() || m_owner->m_owned[m_slot].get() != this) {
        return nullptr;
    }
    return &m_owner->m_owned[m_slot];
}

void ActorBase::notePurge(ActorBase* owner) {
    for (ActorBase* a = owner; a != nullptr && !a->m_purge_pending; a = a->m_owner) {
        a->m_purge_pending = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Life

void ActorBase::initialize() {
    callScriptMethod(m_script_table, "initialize", this);
}

void ActorBase::created() {
    callScriptMethod(m_script_table, "created", this);
}

void ActorBase::destroy() {
    // A script "destroy" that destroys its own actor again must not recurse.
    if (m_destroyed || m_destroying) {
        return;
    }
    m_destroying = true;
    callScriptMethod(m_script_table, "destroy", this);
    m_destroying = false;
    m_destroyed = true;
    notePurge(m_owner);
    destroyOwned();
}

void ActorBase::destroyOwned() {
    const std::size_t count = m_owned.size();
    for (std::size_t i = 0; i < count && i < m_owned.size(); ++i) {
        if (ActorBase* const child = m_owned[i].get()) {
            child->destroy();
        }
    }
}

ActorBase* ActorBase::spawn(ActorBase* owner, std::unique_ptr<ActorBase> made,
                            const ActorDescription& description) {
    if (!made) {
        return nullptr;
    }
    if (owner == nullptr) {
        dbg::print("ActorBase::spawn - WARNING - an actor without an owner has nobody to keep it");
        return nullptr;
    }
    ActorBase* const actor = made.get();
    actor->initialize();
    actor->applyDescription(description);
    try {
        actor->setOwner(owner);
    } catch (...) {
        // Once placed, the tree has it, whatever failed after that.
        if (actor->slotInOwner() != nullptr) {
            (void)made.release();
        }
        throw;
    }
    if (actor->slotInOwner() == nullptr) {
        dbg::print("ActorBase::spawn - WARNING - the owner did not take the actor");
        return nullptr;
    }
    // The owner's slot holds it now.
    (void)made.release();
    actor->created();
    return actor;
}

ActorBase* ActorBase::spawnWithDefaults(ActorBase* owner, std::unique_ptr<ActorBase> actor) {
    return spawn(owner, std::move(actor), ActorDescription{});
}

ActorBase* ActorBase::respawn(ActorBase* owner, ActorBase* actor, const ActorDescription& description) {
    if (owner == nullptr || actor == nullptr || actor->slotInOwner() == nullptr) {
        return nullptr;
    }
    actor->initialize();
    actor->applyDescription(description);
    actor->setOwner(owner);
    if (actor->m_owner != owner) {
        dbg::print("ActorBase::respawn - WARNING - the owner did not take the actor");
        return nullptr;
    }
    actor->created();
    return actor;
}

void ActorBase::applyDescription(const ActorDescription& description) {
    setLabel(description.label);
    if (!description.texture.empty()) {
        setTexture(URI(description.texture));
    }
    if (!description.mesh.empty()) {
        setMesh(URI(description.mesh));
    }
    if (!description.material.empty()) {
        setMaterial(URI(description.material));
    }
    setLocation(description.location);
    if (description.scale) {
        setScale(*description.scale);
    }
    if (description.rotation) {
        setRotation(*description.rotation);
    }
    setColor(description.color);
    m_force_color = description.force_color;
    m_hidden = description.hidden;
    m_hidden_recursive = description.hidden_recursive;
    m_delta_time_factor = description.delta_time_factor;
}

// ---------------------------------------------------------------------------------------------
// Properties

void ActorBase::setLabel(const std::string& label) {
    m_label = label;
}

void ActorBase::setMaterial(std::shared_ptr<Material> material) {
    if (material == m_material && m_material_binding) {
        return;
    }
    m_material = std::move(material);
    const std::shared_ptr<MaterialBinding> old = std::move(m_material_binding);
    if (m_material) {
        m_material_binding = m_material->createBinding();
    }
    if (!m_material_binding) {
        m_material_binding = std::make_shared<NullMaterialBinding>();
    }
    if (old) {
        old->copyTexturesTo(*m_material_binding);
    }
}

void ActorBase::setMaterial(const URI& uri) {
    setMaterial(Resources::instance().get<Material>(uri));
}

void ActorBase::setTexture(std::shared_ptr<TextureResource> texture) {
    setTexture(0, std::move(texture));
}

void ActorBase::setTexture(int unit, std::shared_ptr<TextureResource> texture) {
    m_material_binding->setTexture(unit, std::move(texture));
}

void ActorBase::setTexture(const URI& uri) {
    const auto options = Resources::createLoadOptions(TextureOptions{5, false, false});
    setTexture(0, Resources::instance().get<TextureResource>(uri, options.get()));
}

void ActorBase::setMesh(std::shared_ptr<MeshResource> mesh) {
    m_mesh = std::move(mesh);
}

void ActorBase::setMesh(const URI& uri) {
    setMesh(Resources::instance().get<MeshResource>(uri));
}

void ActorBase::setLocation(const Vector3<float>& location) {
    m_location = location;
}

void ActorBase::setScale(const Vector3<float>& scale) {
    m_scale = scale;
}

void ActorBase::setRotation(const Vector3<float>& degrees) {
    m_rotation = degrees * kDegreesToRadians;
}

void ActorBase::setColor(const Color<float>& color) {
    m_color = color;
}

const Vector3<float>& ActorBase::getScale() const {
    static const Vector3<float> unit(1.0F, 1.0F, 1.0F);
    return m_scale ? *m_scale : unit;
}

Vector3<float> ActorBase::getRotation() const {
    return m_rotation ? *m_rotation * kRadiansToDegrees : Vector3<float>();
}

std::optional<BoundingBox> ActorBase::getMeshBounds() const {
    if (!m_mesh) {
        return std::nullopt;
    }
    return m_mesh->getBounds();
}

bool ActorBase::isHidden() const {
    if (m_hidden) {
        return true;
    }
    for (const ActorBase* a = this; a != nullptr; a = a->m_owner) {
        if (a->m_hidden_recursive) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Transforms

Matrix4 ActorBase::getLocalTransform() const {
    Matrix4 m = Matrix4::translation(m_location.x, m_location.y, m_location.z);
    if (m_rotation) {
        if (m_rotation->x != 0.0F) {
            m = m * Matrix4::rotationX(m_rotation->x);
        }
        if (m_rotation->y != 0.0F) {
            m = m * Matrix4::rotationY(m_rotation->y);
        }
        if (m_rotation->z != 0.0F) {
            m = m * Matrix4::rotationZ(m_rotation->z);
        }
    }
    if (m_scale) {
        m = m * Matrix4::scaling(m_scale->x, m_scale->y, m_scale->z);
    }
    return m;
}

const ActorBase* ActorBase::getLowestCommonAncestor(const ActorBase* a, const ActorBase* b) {
    if (a == nullptr || b == nullptr) {
        return nullptr;
    }
    while (a->m_depth > b->m_depth) {
        a = a->m_owner;
        if (a == nullptr) {
            return nullptr;
        }
    }
    while (a->m_depth < b->m_depth) {
        b = b->m_owner;
        if (b == nullptr) {
            return nullptr;
        }
    }
    for (;;) {
        if (a == b) {
            return a;
        }
        a = a->m_owner;
        b = b->m_owner;
        if (a == nullptr || b == nullptr) {
            return nullptr;
        }
    }
}

Matrix4 ActorBase::getTransformBetween(const ActorBase* from, const ActorBase* to) {
    const ActorBase* const lca = getLowestCommonAncestor(from, to);
    if (lca == nullptr) {
        return Matrix4::identity();
    }
    Matrix4 a;
    if (from != lca) {
        a = from->getLocalTransform();
        for (const ActorBase* p = from->m_owner; p != nullptr && p != lca; p = p->m_owner) {
            a = p->getLocalTransform() * a;
        }
    }
    if (to != lca) {
        Matrix4 b = to->getLocalTransform();
        for (const ActorBase* p = to->m_owner; p != nullptr && p != lca; p = p->m_owner) {
            b = p->getLocalTransform() * b;
        }
        // A space squashed by a zero scale has no way back into it; the identity is the answer
        // that leaves points where they are rather than somewhere arbitrary.
        if (!b.invert()) {
            return Matrix4::identity();
        }
        a = b * a;
    }
    return a;
}

Vector3<float> ActorBase::getRelativeLocation(const ActorBase* reference) const {
    if (m_owner == nullptr) {
        return m_location;
    }
    const Matrix4 m = getTransformBetween(m_owner, reference);
    return Matrix4::transformPoint(m.data(), m_location);
}

Vector3<float> ActorBase::getWorldLocation() const {
    return getRelativeLocation(getGame());
}

void ActorBase::setWorldLocation2D(const Vector2<float>& point) {
    if (m_owner == nullptr) {
        m_location.x = point.x;
        m_location.y = point.y;
        return;
    }
    const Matrix4 m = getTransformBetween(getGame(), m_owner);
    const Vector3<float> local = Matrix4::transformPoint(m.data(), {point.x, point.y, 0.0F});
    m_location.x = local.x;
    m_location.y = local.y;
}

// ---------------------------------------------------------------------------------------------
// Tree

// Depths below any actor are kept relative to it, so whatever lies under this actor is deeper than
// it: the walk up from `actor` stops at this actor's depth, and an actor without children needs
// none (building a long chain leaf by leaf stays linear).
bool ActorBase::isOwnerOf(const ActorBase* actor) const {
    if (actor == this) {
        return true;
    }
    const bool has_children = std::any_of(m_owned.begin(), m_owned.end(),
                                          [](const std::unique_ptr<ActorBase>& c) { return c != nullptr; });
    if (!has_children) {
        return false;
    }
    for (const ActorBase* a = actor; a != nullptr && a->m_depth > m_depth; a = a->m_owner) {
        if (a->m_owner == this) {
            return true;
        }
    }
    return false;
}

void ActorBase::setOwner(ActorBase* owner) {
    if (owner == m_owner) {
        return;
    }
    // An actor under itself would make every walk of the tree endless.
    if (owner != nullptr && isOwnerOf(owner)) {
        dbg::print(
            "ActorBase::setOwner - WARNING - an actor cannot be placed under itself or its own children");
        return;
    }
    // The new slot first: should it fail, nothing has moved.
    if (owner != nullptr) {
        owner->m_owned.emplace_back();
    }
    // The old slot is emptied, not erased: a walk over the old owner's children may be under way.
    // The purge erases it.
    std::unique_ptr<ActorBase> self;
    if (std::unique_ptr<ActorBase>* const slot = slotInOwner()) {
        self = std::move(*slot);
        notePurge(m_owner);
    } else if (owner != nullptr) {
        // Nobody in the tree held it: its maker hands it over.
        self.reset(this);
    }
    if (owner != nullptr) {
        owner->m_owned.back() = std::move(self);
    } else {
        // Back to the caller.
        (void)self.release();
    }
    m_owner = owner;
    if (owner != nullptr) {
        m_slot = owner->m_owned.size() - 1;
        m_depth = owner->m_depth + 1;
        renumberSubtree();
        // What the purge has to do here travels with the actor.
        if (m_purge_pending || m_destroyed) {
            notePurge(owner);
        }
    }
}

// A walk with its own stack: a tree may be far deeper than the thread's stack would allow.
void ActorBase::renumberSubtree() {
    std::vector<ActorBase*> pending{this};
    while (!pending.empty()) {
        ActorBase* const actor = pending.back();
        pending.pop_back();
        for (const std::unique_ptr<ActorBase>& child : actor->m_owned) {
            if (child) {
                child->m_depth = actor->m_depth + 1;
                pending.push_back(child.get());
            }
        }
    }
}

ActorBase* ActorBase::getOwned(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_owned.size()) {
        return nullptr;
    }
    return m_owned[static_cast<std::size_t>(index)].get();
}

Game* ActorBase::getGame() const {
    for (ActorBase* a = m_owner; a != nullptr; a = a->m_owner) {
        if (Game* const game = Game::fast_cast(a)) {
            return game;
        }
    }
    return nullptr;
}

RootGame* ActorBase::getRootGame() const {
    ActorBase* top = m_owner;
    if (top == nullptr) {
        return nullptr;
    }
    while (top->m_owner != nullptr) {
        top = top->m_owner;
    }
    return RootGame::fast_cast(top);
}

Engine* ActorBase::getEngine() const {
    const RootGame* const root = getRootGame();
    return root != nullptr ? root->getEngine() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Tick and purge

void ActorBase::tick(float dt) {
    for (int unit = 0; unit < MaterialBinding::kTextureUnits; ++unit) {
        const std::shared_ptr<TextureResource> texture = m_material_binding->getTexture(unit);
        if (!texture) {
            continue;
        }
        if (TextureAnimation* const animation = texture->getTextureAnimation()) {
            animation->update(dt);
        }
    }
    updateActions(dt);
    if (!m_destroyed && hasLua()) {
        callScriptMethod(m_script_table, "tick", this, dt);
    }
}

// ---------------------------------------------------------------------------------------------
// Actions

actions::Action* ActorBase::addAction(std::unique_ptr<actions::Action> action) {
    if (!action) {
        return nullptr;
    }
    if (m_actions.empty()) {
        pushRootSequence();
    }
    action->setTarget(this);
    return m_actions.back()->addAction(std::move(action));
}

void ActorBase::clearActions() {
    if (!hasActions()) {
        return;
    }
    m_actions_cleared = true;
    pushRootSequence();
}

bool ActorBase::hasActions() const {
    return !m_actions.empty() && m_actions.back()->getNumActions() > 0;
}

void ActorBase::pushRootSequence() {
    auto root = std::make_unique<actions::SequenceAction>();
    root->setTarget(this);
    root->start();
    m_actions.push_back(std::move(root));
}

void ActorBase::updateActions(float dt) {
    if (!m_actions.empty()) {
        // Held by address: a clear from inside appends a root, which may move the list.
        actions::SequenceAction* const root = m_actions.back().get();
        if (root->isFinished()) {
            root->clearActions();
            root->start();
        } else {
            root->update(dt);
        }
    }
    if (m_actions_cleared) {
        if (m_actions.size() >= 2) {
            m_actions.erase(m_actions.begin(), m_actions.end() - 1);
        }
        m_actions_cleared = false;
    }
}

void tickActorTree(ActorBase* actor, float dt) {
    if (actor == nullptr || actor->m_destroyed) {
        return;
    }
    const float scaled = dt * actor->m_delta_time_factor;
    actor->tick(scaled);
    // Children appended while the children tick wait for the next frame.
    const std::size_t count = actor->m_owned.size();
    for (std::size_t i = 0; i < count && i < actor->m_owned.size(); ++i) {
        if (ActorBase* const child = actor->m_owned[i].get()) {
            tickActorTree(child, scaled);
        }
    }
}

void ActorBase::deleteWithSubtree(std::unique_ptr<ActorBase> actor) {
    if (!actor) {
        return;
    }
    // A child's destructor may still reach its owner (a camera leaves its game), so each goes while
    // its owner is whole; its slot is emptied before, so that nothing finds it half gone. The walk
    // keeps its own stack: a tree may be far deeper than the thread's stack would allow.
    struct Pending {
        std::unique_ptr<ActorBase> actor;
        std::size_t next_child = 0;
    };
    std::vector<Pending> pending;
    pending.push_back({std::move(actor), 0});
    while (!pending.empty()) {
        ActorBase* const current = pending.back().actor.get();
        // The size is read afresh: a destructor below may have appended to this list.
        if (const std::size_t i = pending.back().next_child; i < current->m_owned.size()) {
            ++pending.back().next_child;
            std::unique_ptr<ActorBase> child = std::move(current->m_owned[i]);
            if (child) {
                child->m_owner = nullptr;
                pending.push_back({std::move(child), 0});
            }
            continue;
        }
        const std::unique_ptr<ActorBase> done = std::move(pending.back().actor);
        pending.pop_back();
        // Detached as well: whoever held it has let it go.
        if (std::unique_ptr<ActorBase>* const slot = done->slotInOwner()) {
            (void)slot->release();
            notePurge(done->m_owner);
        }
        done->m_owner = nullptr;
    }
}

// One pass that keeps the order of the survivors. Destructors and purges below may change this
// list while it runs (append, empty a slot, destroy again): appended entries are reached, and what
// they leave behind marks this actor again for the next purge.
void ActorBase::purgeDestroyed() {
    if (!m_purge_pending) {
        return;
    }
    m_purge_pending = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_owned.size(); ++i) {
        ActorBase* const child = m_owned[i].get();
        if (child == nullptr) {
            continue;
        }
        if (child->m_destroyed) {
            std::unique_ptr<ActorBase> doomed = std::move(m_owned[i]);
            doomed->m_owner = nullptr;
            deleteWithSubtree(std::move(doomed));
            continue;
        }
        child->purgeDestroyed();
        if (m_owned[i].get() != child) {
            continue;  // it moved away while its branch was purged
        }
        if (kept != i) {
            m_owned[kept] = std::move(m_owned[i]);
        }
        child->m_slot = kept;
        ++kept;
    }
    m_owned.resize(kept);
}

}  // namespace engine
