/*
 * Lets the engine draw a camera as a renderable, by passing the camera and the batch on to the
 * engine's batch generator.
 */
#include "engine/scene/CameraRenderable.h"

#include "engine/resources/RenderTarget.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Engine.h"
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"

KR_CLASS_IMPL(engine::CameraRenderable, engine::renderer::Renderable, "engine::CameraRenderable")

namespace engine {

CameraRenderable::CameraRenderable(Camera* camera) : m_camera(camera) {
    m_owner = camera;
}
CameraRenderable::~CameraRenderable() = default;

void CameraRenderable::render(Engine& engine, renderer::RenderBatch& batch) {
    // An engine without a batch generator leaves the batch as it came.
    if (renderer::ActorRenderBatchGenerator* const generator = engine.getBatchGenerator()) {
        generator->generate(batch, *m_camera);
    }
}

}  // namespace engine
