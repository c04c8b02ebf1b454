#pragma once
// A game object's particle effect: one emitter, drawn by the particle system's render sub-system.
// Giving it an emitter gives the object a PyroEmitterUpdateComponent, which follows the object and
// advances the emitter; the emitter's "reference_frame" becomes the world's fixed-step count, so that
// later effects draw over earlier ones, and important ones over all ordinary ones.
//
// The kit works in world units divided by the component's scale: a scale of 0.004 makes an effect
// authored in pixels a few world units wide.

#include <memory>
#include <string>
#include <vector>

#include "engine/hydra/RenderComponent.h"

namespace engine::pyro {
class PyroEmitter;
}

namespace engine::hydra::pyro {

class PyroSetEmitterPausedMessage;

class PyroEmitterRenderComponent : public RenderComponent {
    KR_CLASS(PyroEmitterRenderComponent, RenderComponent)

    static void registerMessageHandlers(std::vector<MessageHandlerEntry>& out);

    PyroEmitterRenderComponent();
    ~PyroEmitterRenderComponent() override;

    // A living object loses its update component with this one.
    void detached() override;
    // A cube of twice the emitter's container radius about the origin; empty without an emitter.
    void getLocalBounds(BoundingBox& out) const override;
    // The update component (added when missing) takes the scale.
    void boundsChanged() override;

    // Null is allowed: the component then draws nothing.
    void setEmitter(std::shared_ptr<engine::pyro::PyroEmitter> emitter);
    [[nodiscard]] const std::shared_ptr<engine::pyro::PyroEmitter>& getEmitter() const { return m_emitter; }
    // The file's first emitter; nothing changes when the file does not load or has no emitter.
    void setEmitterFromFile(const std::string& uri);
    // The named emitter of the file; nothing changes when the file does not load or has no emitter,
    // and a name it does not hold leaves the component without an emitter.
    void setEmitterFromFile(const std::string& uri, const std::string& name);

    [[nodiscard]] bool isImportant() const { return m_important; }
    void setImportant(bool important) { m_important = important; }
    [[nodiscard]] bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    // The handler of PyroSetEmitterPausedMessage; lets the dispatch go on.
    void onSetPaused(PyroSetEmitterPausedMessage& message);

private:
    bool m_paused = false;
    bool m_important = false;
    std::shared_ptr<engine::pyro::PyroEmitter> m_emitter;
};

}  // namespace engine::hydra::pyro
