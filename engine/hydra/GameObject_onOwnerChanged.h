#pragma once
// Sent to a game object, and to it only, once it has been linked under its new owner.

#include "engine/hydra/Message.h"

namespace engine::hydra {

class GameObject_onOwnerChanged : public Message {
    KR_CLASS(GameObject_onOwnerChanged, Message)
};

}  // namespace engine::hydra
