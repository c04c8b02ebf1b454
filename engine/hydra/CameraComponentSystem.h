#pragma once
// The system that owns the camera components of one world. It places each camera behind its
// CameraComponentRecord in one block of the world's pool, keeps the attached cameras in attach
// order, and makes them move smoothly although the world simulates in fixed steps:
//   fixed 1     (priority 100) a step ran: the overrides are cleared, so the step sees the live
//               matrices;
//   240         (priority 100) the first frame samples every camera as it stands; a frame after one
//               or more steps samples once (previous = current, current = the world transform and the
//               projection now); a camera whose snap flag is set takes its present state as both. Then
//               every camera's view override points at the inverse of the interpolated transform and
//               its projection override at the blend of the two projections.
// A blend that comes out without an inverse (a scale passing through 0) leaves that override null,
// so the camera draws with its live matrix; a projection sample that the settings could not make is
// never blended from, and never shown.
// When the world draws, the strategies of the listed cameras go to the engine's render list in list
// order.

#include <cstdint>
#include <vector>

#include "engine/hydra/ComponentSystem.h"

namespace engine::hydra {

class CameraComponent;
struct CameraComponentRecord;

class CameraComponentSystem : public ComponentSystem {
    KR_CLASS(CameraComponentSystem, ComponentSystem)

    static constexpr std::uint32_t kStepPhase = 1;
    static constexpr std::uint32_t kInterpolatePhase = 240;
    static constexpr std::uint32_t kPriority = 100;

    CameraComponentSystem();
    ~CameraComponentSystem() override;

    void getUpdatePhases(std::vector<UpdatePhase>& out) override;
    // The perspective and the orthographic camera (the base is abstract).
    void getComponentTypes(std::vector<const casting::class_info*>& out) override;
    void attach(const MempoolPtr* pool) override;
    void update(std::uint32_t phase, float dt) override;
    void variableUpdate(std::uint32_t phase, float dt, float alpha) override;
    // The record and the camera in one 16-byte-aligned block; null, with a diagnostic, for a class
    // that is no camera this system makes and when the pool has no room.
    Component* createComponent(const casting::class_info& cls) override;
    void destroyComponent(Component* component) override;
    // The render strategies of the listed cameras, in list order; always true.
    bool collectCameraRenderables(std::vector<renderer::Renderable*>& list) override;

    // From the cameras' attach and detach; removal keeps the order of the rest.
    void addCamera(CameraComponent* camera);
    void removeCamera(CameraComponent* camera);
    // The camera's present world transform becomes both samples; the projections and the snap flag
    // stay.
    void onTeleported(CameraComponent& camera);

    [[nodiscard]] const std::vector<CameraComponentRecord*>& getCameras() const { return m_cameras; }
    [[nodiscard]] std::int32_t getCameraCount() const { return m_camera_count; }
    [[nodiscard]] bool isInitialised() const { return m_initialised; }
    [[nodiscard]] bool hasStepped() const { return m_stepped; }

private:
    // Previous and current transform, previous and current projection: the camera as it is now.
    static void sampleAfresh(CameraComponentRecord& record);
    static void interpolate(CameraComponentRecord& record, float alpha);

    const MempoolPtr* m_pool = nullptr;
    std::int32_t m_camera_count = 0;
    std::vector<CameraComponentRecord*> m_cameras;
    bool m_stepped = false;
    bool m_initialised = false;
};

}  // namespace engine::hydra
