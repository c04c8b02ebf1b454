#pragma once
// One emitter handed to a drawing pass: its order key (larger draws first), its depth from the camera
// (nearer first among equal keys) and the component that carries it, which its batches name.

#include <cstdint>

namespace engine::hydra::pyro {
class PyroEmitterRenderComponent;
}

namespace engine::pyro {

class PyroEmitter;

struct PyroDrawItem {
    PyroEmitter* emitter = nullptr;
    std::int32_t order_key = 0;
    float depth = 0.0F;
    hydra::pyro::PyroEmitterRenderComponent* component = nullptr;
};

}  // namespace engine::pyro
