#pragma once
// The camera system's record of one camera. It sits directly in front of its camera in the same block
// of the world's pool, so that either is found from the other by a fixed offset. The matrices are in
// the camera layout (column-major, CameraComponent.h).

#include "engine/hydra/Transform.h"

namespace engine::hydra {

class CameraComponent;

struct alignas(16) CameraComponentRecord {
    // The camera's world transform at the previous sample and at the last.
    Transform previous;
    Transform current;
    float previous_projection[16] = {};
    float current_projection[16] = {};
    // What the camera draws with between the per-frame interpolation and the next fixed step.
    float interpolated_view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float interpolated_projection[16] = {};
    // The next interpolation starts from the camera's present state.
    bool snap = true;
    // Whether the projection samples came from settings that give one: a blend never starts from an
    // unusable projection, and never shows one.
    bool previous_projection_valid = false;
    bool current_projection_valid = false;

    [[nodiscard]] CameraComponent* camera() const;
    [[nodiscard]] static CameraComponentRecord* of(const CameraComponent* camera);
};

static_assert(sizeof(CameraComponentRecord) % 16 == 0,
              "the camera behind the record must stay 16-byte aligned");

inline CameraComponent* CameraComponentRecord::camera() const {
    auto* const bytes = reinterpret_cast<unsigned char*>(const_cast<CameraComponentRecord*>(this));
    return reinterpret_cast<CameraComponent*>(bytes + sizeof(CameraComponentRecord));
}

inline CameraComponentRecord* CameraComponentRecord::of(const CameraComponent* camera) {
    auto* const bytes = reinterpret_cast<unsigned char*>(const_cast<CameraComponent*>(camera));
    return reinterpret_cast<CameraComponentRecord*>(bytes - sizeof(CameraComponentRecord));
}

}  // namespace engine::hydra
