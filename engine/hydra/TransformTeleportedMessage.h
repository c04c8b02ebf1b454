#pragma once
// Sent to a game object whose transform was teleported: its motion must not be interpolated
// across the jump.

#include "engine/hydra/Message.h"

namespace engine::hydra {

class TransformTeleportedMessage : public Message {
    KR_CLASS(TransformTeleportedMessage, Message)
};

}  // namespace engine::hydra
