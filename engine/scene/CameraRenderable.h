#pragma once
// What a camera hands to the engine's render pass: drawing it records the camera's scene into the
// frame's batch through the engine's actor render-batch generator.

#include "engine/renderer/Renderable.h"

namespace engine {

class Camera;

class CameraRenderable : public renderer::Renderable {
    KR_CLASS(CameraRenderable, renderer::Renderable)

    explicit CameraRenderable(Camera* camera);
    ~CameraRenderable() override;

    void render(Engine& engine, renderer::RenderBatch& batch) override;

    [[nodiscard]] Camera* getCamera() const { return m_camera; }

private:
    Camera* m_camera;
};

}  // namespace engine
