#pragma once
// Freezes (or frees) the emitter of the object's particle component: its clock and particles stop,
// while it keeps following the object.

#include "engine/hydra/Message.h"

namespace engine::hydra::pyro {

class PyroSetEmitterPausedMessage : public Message {
    KR_CLASS(PyroSetEmitterPausedMessage, Message)

    PyroSetEmitterPausedMessage() = default;
    explicit PyroSetEmitterPausedMessage(bool paused) : m_paused(paused) {}

    [[nodiscard]] bool isPaused() const { return m_paused; }

private:
    bool m_paused = false;
};

}  // namespace engine::hydra::pyro
