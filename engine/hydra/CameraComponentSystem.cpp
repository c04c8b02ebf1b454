/*
 * Creates the world's cameras in its memory pool and smooths their motion between fixed steps.
 * Each camera shares a block with a record of its last two samples of transform and projection. A
 * fixed step clears the cameras' matrix overrides and marks that a step ran; the next variable
 * update then takes a new sample, blends the two by alpha and points the overrides at the result.
 * Only listed cameras are sampled and offered for rendering, in the order they were added.
 */
#include "engine/hydra/CameraComponentSystem.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/CameraComponent.h"
#include "engine/hydra/CameraComponentRecord.h"
#include "engine/hydra/CameraMatrix.h"
#include "engine/hydra/CameraRenderStrategy.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/OrthographicCameraComponent.h"
#include "engine/hydra/PerspectiveCameraComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/memory/Mempool.h"

KR_CLASS_IMPL(engine::hydra::CameraComponentSystem, engine::hydra::ComponentSystem,
              "engine::hydra::CameraComponentSystem")
KR_CLASS_METADATA(engine::hydra::CameraComponentSystem,
                  engine::hydra::ClassMetadata::forObject<engine::hydra::CameraComponentSystem>())

namespace engine::hydra {

namespace {

// Matches the alignment of CameraComponentRecord; as the record's size is a multiple of 16, the
// camera behind it is aligned as well.
constexpr std::size_t kBlockAlignment = 16;

// A camera without a game object samples as a default Transform.
Transform worldTransformOf(const CameraComponent& camera) {
    GameObject* const object = camera.getGameObjectPointer();
    return object != nullptr ? object->ensureTransform()->getWorldTransform() : Transform();
}

}  // namespace

CameraComponentSystem::CameraComponentSystem() = default;

CameraComponentSystem::~CameraComponentSystem() = default;

void CameraComponentSystem::getUpdatePhases(std::vector<UpdatePhase>& out) {
    out.push_back({kStepPhase, kPriority});
    out.push_back({kInterpolatePhase, kPriority});
}

void CameraComponentSystem::getComponentTypes(std::vector<const casting::class_info*>& out) {
    out.push_back(&PerspectiveCameraComponent::staticClassInfo());
    out.push_back(&OrthographicCameraComponent::staticClassInfo());
}

// Keeps the address of the pool handle, not the handle itself, so the handle must outlive this
// system's use of it; destroyComponent still frees through it.
void CameraComponentSystem::attach(const MempoolPtr* pool) {
    m_pool = pool;
}

Component* CameraComponentSystem::createComponent(const casting::class_info& cls) {
    const ClassMetadata* const metadata = ClassMetadata::of(cls);
    if (!cls.isA(CameraComponent::staticClassInfo()) || metadata == nullptr ||
        metadata->constructInPlace == nullptr) {
        dbg::print("CameraComponentSystem::createComponent - WARNING - %s is no camera that can be made",
                   cls.m_name);
        return nullptr;
    }
    if (m_pool == nullptr || !*m_pool) {
        dbg::print("CameraComponentSystem::createComponent - WARNING - the world has no memory pool");
        return nullptr;
    }
    // One allocation holds the record and then the camera. The size comes from the concrete class,
    // so subclasses with more fields fit.
    void* const block =
        mempool_memalign(m_pool->get(), kBlockAlignment, sizeof(CameraComponentRecord) + cls.m_size);
    if (block == nullptr) {
        dbg::print("CameraComponentSystem::createComponent - WARNING - the world's pool is out of memory");
        return nullptr;
    }
    auto* const record = new (block) CameraComponentRecord();
    auto* const component = static_cast<Component*>(
        metadata->constructInPlace(static_cast<unsigned char*>(block) + sizeof(CameraComponentRecord)));
    (void)record;
    // Counts cameras that exist, whether or not they are listed in m_cameras.
    ++m_camera_count;
    return component;
}

void CameraComponentSystem::destroyComponent(Component* component) {
    if (component == nullptr) {
        return;
    }
    auto* const camera = static_cast<CameraComponent*>(component);
    // Detaching unlisted it; a camera freed without its detach (the world's destructor) must not stay
    // listed either.
    removeCamera(camera);
    // The record is looked up while the camera is alive. Its address is also the start of the
    // block, so it is what goes back to the pool, after both objects are destroyed.
    CameraComponentRecord* const record = CameraComponentRecord::of(camera);
    ClassMetadata::of(Component::staticClassInfo())->destroyInPlace(component);
    record->~CameraComponentRecord();
    mempool_free(m_pool->get(), record);
    --m_camera_count;
}

// The system check comes before the record lookup, because only a camera made by this system has a
// record in front of it. Adding a camera twice leaves one entry.
void CameraComponentSystem::addCamera(CameraComponent* camera) {
    if (camera == nullptr || camera->getSystem() != this) {
        return;
    }
    CameraComponentRecord* const record = CameraComponentRecord::of(camera);
    if (std::find(m_cameras.begin(), m_cameras.end(), record) == m_cameras.end()) {
        m_cameras.push_back(record);
    }
}

void CameraComponentSystem::removeCamera(CameraComponent* camera) {
    if (camera == nullptr || camera->getSystem() != this) {
        return;
    }
    const auto found = std::find(m_cameras.begin(), m_cameras.end(), CameraComponentRecord::of(camera));
    if (found != m_cameras.end()) {
        m_cameras.erase(found);
    }
}

// Both samples take the new place, so the next blend does not sweep across the gap: after a jump
// from x = 0 to x = 100, alpha 0.5 would otherwise show 50. The projection samples stay as they
// are.
void CameraComponentSystem::onTeleported(CameraComponent& camera) {
    if (camera.getSystem() != this) {
        return;
    }
    CameraComponentRecord& record = *CameraComponentRecord::of(&camera);
    record.current = worldTransformOf(camera);
    record.previous = record.current;
}

bool CameraComponentSystem::collectCameraRenderables(std::vector<renderer::Renderable*>& list) {
    for (const CameraComponentRecord* const record : m_cameras) {
        if (CameraRenderStrategy* const strategy = record->camera()->getRenderStrategy()) {
            list.push_back(strategy);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sampling and interpolation

void CameraComponentSystem::update(std::uint32_t phase, float /*dt*/) {
    if (phase != kStepPhase) {
        return;
    }
    // Several steps before one frame still lead to a single new sample, taken in variableUpdate.
    m_stepped = true;
    for (CameraComponentRecord* const record : m_cameras) {
        CameraComponent* const camera = record->camera();
        camera->m_view_override = nullptr;
        camera->m_projection_override = nullptr;
    }
}

void CameraComponentSystem::sampleAfresh(CameraComponentRecord& record) {
    const CameraComponent& camera = *record.camera();
    record.current = worldTransformOf(camera);
    record.previous = record.current;
    camera.computeProjection(record.current_projection);
    // Validity is stored beside the matrix because an unusable projection is written as the
    // identity, which looks like a usable one.
    record.current_projection_valid = camera.projectionProblem() == nullptr;
    std::memcpy(record.previous_projection, record.current_projection, sizeof record.previous_projection);
    record.previous_projection_valid = record.current_projection_valid;
}

void CameraComponentSystem::interpolate(CameraComponentRecord& record, float alpha) {
    CameraComponent& camera = *record.camera();

    float world[16];
    // Alpha 0 gives the previous sample and 1 the current. The transforms are blended rather than
    // their matrices, then turned into the camera layout and inverted to give the view.
    const Matrix4 blended = Transform::lerp(record.previous, record.current, alpha).toMatrix();
    camera_matrix::transpose(world, blended.m);
    camera.m_view_override =
        camera_matrix::invert(record.interpolated_view, world) ? record.interpolated_view : nullptr;

    // Cleared first, so that each way out without a usable blend leaves the camera on its live
    // projection.
    camera.m_projection_override = nullptr;
    if (!record.current_projection_valid) {
        return;
    }
    // With no usable previous sample both ends are the current one, and the blend equals it for
    // every alpha.
    const float* const from =
        record.previous_projection_valid ? record.previous_projection : record.current_projection;
    for (int k = 0; k < 16; ++k) {
        // Blended element by element: 1.0 to 2.0 at alpha 0.25 gives 1.25.
        record.interpolated_projection[k] = from[k] * (1.0F - alpha) + record.current_projection[k] * alpha;
    }
    // The inverse itself is discarded; only the test counts. Two invertible matrices can blend
    // into a singular one: a diagonal element going from 1 to -1 is 0 at alpha 0.5.
    float inverse[16];
    if (camera_matrix::isFinite(record.interpolated_projection) &&
        camera_matrix::invert(inverse, record.interpolated_projection)) {
        camera.m_projection_override = record.interpolated_projection;
    }
}

void CameraComponentSystem::variableUpdate(std::uint32_t phase, float /*dt*/, float alpha) {
    if (phase != kInterpolatePhase) {
        return;
    }
    // The first run has no earlier samples to shift, so every listed camera starts with two equal
    // ones, whether or not a step ran.
    if (!m_initialised) {
        for (CameraComponentRecord* const record : m_cameras) {
            sampleAfresh(*record);
            record->snap = false;
        }
        m_initialised = true;
    } else if (m_stepped) {
        for (CameraComponentRecord* const record : m_cameras) {
            const CameraComponent& camera = *record->camera();
            // The shift must come before the new sample is taken, or the older state would be
            // lost.
            record->previous = record->current;
            record->current = worldTransformOf(camera);
            std::memcpy(record->previous_projection, record->current_projection,
                        sizeof record->previous_projection);
            record->previous_projection_valid = record->current_projection_valid;
            camera.computeProjection(record->current_projection);
            record->current_projection_valid = camera.projectionProblem() == nullptr;
            // A record not sampled before holds only defaults in its previous half; copying the
            // current sample over it keeps them out of the blend.
            if (record->snap) {
                record->previous = record->current;
                std::memcpy(record->previous_projection, record->current_projection,
                            sizeof record->previous_projection);
                record->previous_projection_valid = record->current_projection_valid;
                record->snap = false;
            }
        }
    }
    for (CameraComponentRecord* const record : m_cameras) {
        // Still set here only for a camera that was listed since the last sampling with no step in
        // between.
        if (record->snap) {
            sampleAfresh(*record);
            record->snap = false;
        }
        interpolate(*record, alpha);
    }
    // Frames without a step reuse the same two samples and differ only in alpha.
    m_stepped = false;
}

}  // namespace engine::hydra
