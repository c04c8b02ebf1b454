/*
 * Connects a game object's particle effect to drawing and to per-frame advancing. Both setEmitter
 * and boundsChanged find or create the update component on the same object, and setEmitter hands
 * the one emitter to it and to this component, which share ownership. The pause flag and scale
 * live here and are copied to the update component. Loading from a file ends in setEmitter too, so
 * it follows the same path as giving an emitter directly.
 */
#include "engine/hydra/pyro/PyroEmitterRenderComponent.h"

#include <utility>

#include "engine/core/URI.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/World.h"
#include "engine/hydra/pyro/PyroEmitterUpdateComponent.h"
#include "engine/hydra/pyro/PyroSetEmitterPausedMessage.h"
#include "engine/pyro/PyroEmitter.h"
#include "engine/pyro/PyroFileResource.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::hydra::pyro::PyroEmitterRenderComponent, engine::hydra::RenderComponent,
              "engine::hydra::pyro::PyroEmitterRenderComponent")
KR_CLASS_METADATA(engine::hydra::pyro::PyroEmitterRenderComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::pyro::PyroEmitterRenderComponent>(
                      true, &engine::hydra::pyro::PyroEmitterRenderComponent::registerMessageHandlers))

namespace engine::hydra::pyro {

namespace {

std::shared_ptr<engine::pyro::PyroFileResource> fileAt(const std::string& uri) {
    return Resources::instance().get<engine::pyro::PyroFileResource>(URI(uri));
}

}  // namespace

void PyroEmitterRenderComponent::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(
        MessageHandlerEntry::make<PyroEmitterRenderComponent, &PyroEmitterRenderComponent::onSetPaused>());
}

PyroEmitterRenderComponent::PyroEmitterRenderComponent() = default;

PyroEmitterRenderComponent::~PyroEmitterRenderComponent() = default;

void PyroEmitterRenderComponent::detached() {
    GameObject* const object = getGameObjectPointer();
    if (object != nullptr && !object->isDestroyed()) {
        if (auto* const updater = object->getComponent<PyroEmitterUpdateComponent>()) {
            updater->destroy();
        }
    }
    RenderComponent::detached();
}

void PyroEmitterRenderComponent::getLocalBounds(BoundingBox& out) const {
    if (!m_emitter) {
        out = BoundingBox();
        return;
    }
    // A radius of 50 gives a box from -50 to 50 on each axis, in emitter units; the sub-system's
    // prepare turns it into world bounds.
    const float r = m_emitter->getContainerRadius();
    out = BoundingBox({-r, -r, -r}, {r, r, r});
}

void PyroEmitterRenderComponent::boundsChanged() {
    GameObject* const object = getGameObjectPointer();
    if (object == nullptr) {
        return;
    }
    auto* updater = object->getComponent<PyroEmitterUpdateComponent>();
    if (updater == nullptr) {
        updater = object->addComponent<PyroEmitterUpdateComponent>();
    }
    // The scale goes to the updater because advanceEmitters divides positions by it without
    // looking at this component.
    if (updater != nullptr) {
        updater->setScale(getScale());
    }
}

// The updater is served first, with a copy, because the pointer is moved into m_emitter further
// down. It also gets the pause flag, which may have been set before it existed.
void PyroEmitterRenderComponent::setEmitter(std::shared_ptr<engine::pyro::PyroEmitter> emitter) {
    if (GameObject* const object = getGameObjectPointer()) {
        auto* updater = object->getComponent<PyroEmitterUpdateComponent>();
        if (updater == nullptr) {
            updater = object->addComponent<PyroEmitterUpdateComponent>();
        }
        if (updater != nullptr) {
            updater->setEmitter(emitter);
            updater->setPaused(m_paused);
        }
    }
    // An old emitter's registration is withdrawn before the new one registers; with a null emitter
    // the component stays unrenderable.
    if (m_emitter) {
        setRenderable(false);
    }
    m_emitter = std::move(emitter);
    if (m_emitter) {
        setRenderable(true);
        if (World* const world = getWorld()) {
            // The render sub-system orders effects by this frame count, so the later one gets the
            // higher key.
            m_emitter->setReferenceFrame(static_cast<std::int32_t>(world->getGameFrame()));
        }
    }
}

void PyroEmitterRenderComponent::setEmitterFromFile(const std::string& uri) {
    const auto file = fileAt(uri);
    if (!file || file->getEmitterCount() == 0) {
        return;
    }
    setEmitter(file->createEmitter(file->getEmitterName(0).value_or("")));
}

void PyroEmitterRenderComponent::setEmitterFromFile(const std::string& uri, const std::string& name) {
    const auto file = fileAt(uri);
    // A file without emitters can hold none by that name either: the component keeps its own.
    if (!file || file->getEmitterCount() == 0) {
        return;
    }
    setEmitter(file->createEmitter(name));
}

void PyroEmitterRenderComponent::setPaused(bool paused) {
    // The flag is kept even without an update component; setEmitter passes it on when one is
    // added.
    m_paused = paused;
    if (GameObject* const object = getGameObjectPointer()) {
        if (auto* const updater = object->getComponent<PyroEmitterUpdateComponent>()) {
            updater->setPaused(paused);
        }
    }
}

void PyroEmitterRenderComponent::onSetPaused(PyroSetEmitterPausedMessage& message) {
    setPaused(message.isPaused());
}

}  // namespace engine::hydra::pyro
