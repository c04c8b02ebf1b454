#include "engine/hydra/box2d/Box2DRenderComponentSubSystem.h"

#include "engine/core/URI.h"
#include "engine/hydra/box2d/Box2DComponentSystem.h"
#include "engine/math/Matrix4.h"
#include "engine/math/Vector3.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MaterialProperties.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"

KR_CLASS_IMPL(engine::hydra::Box2DRenderComponentSubSystem, engine::hydra::RenderComponentSubSystem,
              "engine::hydra::Box2DRenderComponentSubSystem")

namespace engine::hydra {

namespace {

const b2Color kRayHitColour(1.0F, 1.0F, 0.0F);
const b2Color kRayMissColour(0.5F, 0.5F, 0.5F);

}  // namespace

Box2DRenderComponentSubSystem::Box2DRenderComponentSubSystem(Box2DComponentSystem& system)
    : m_system(&system) {}

Box2DRenderComponentSubSystem::~Box2DRenderComponentSubSystem() = default;

void Box2DRenderComponentSubSystem::getHandledTypes(std::vector<const casting::class_info*>& /*out*/) {}

void Box2DRenderComponentSubSystem::becameRenderable(RenderComponent& /*component*/,
                                                     RenderComponentRecord& /*record*/,
                                                     RenderQueueEntryPool& /*pool*/) {}

void Box2DRenderComponentSubSystem::becameUnrenderable(RenderComponent& /*component*/,
                                                       RenderComponentRecord& /*record*/,
                                                       RenderQueueEntryPool& /*pool*/) {}

void Box2DRenderComponentSubSystem::prepare(float /*dt*/, float /*alpha*/) {}

Box2DRenderComponentSubSystem::Drawn Box2DRenderComponentSubSystem::debugMaterial(const char* path) {
    Resources& resources = Resources::instance();
    const std::shared_ptr<Material> builtin = resources.get<Material>(URI("builtin", path));
    if (!builtin) {
        return {};
    }
    Drawn drawn;
    drawn.material = builtin->clone();
    if (!drawn.material) {
        return {};
    }
    drawn.material->properties.z_test = MaterialProperties::Test_Never;
    drawn.material->properties.render_queue = kRenderQueue;
    drawn.binding = drawn.material->createBinding();
    if (drawn.binding) {
        drawn.binding->setTexture(0, resources.get<TextureResource>(URI("builtin", "white")));
    }
    return drawn;
}

void Box2DRenderComponentSubSystem::setUp(renderer::RenderQueueEntry& entry, const Drawn& drawn,
                                          MeshResource* mesh) {
    entry.reset();
    entry.material = drawn.material.get();
    entry.binding = drawn.binding.get();
    entry.mesh = mesh;
    entry.color = {1.0F, 1.0F, 1.0F, 1.0F};
    entry.layer = static_cast<std::uint8_t>(kRenderQueue & 0xFFU);
}

void Box2DRenderComponentSubSystem::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled || m_renderer) {
        return;
    }
    m_renderer = std::make_unique<Box2DDebugRenderer>(kCircleSegments);
    m_lines = debugMaterial("material/default_lines_smooth");
    m_triangles = debugMaterial("material/default_transparent");
    setUp(m_line_entry, m_lines, m_renderer->getLineMesh().get());
    setUp(m_triangle_entry, m_triangles, m_renderer->getTriangleMesh().get());
}

void Box2DRenderComponentSubSystem::render(std::vector<renderer::RenderQueueEntry*>& list,
                                           const renderer::RenderPassState& pass,
                                           const Matrix3& /*billboard*/, float /*alpha*/) {
    Box2DComponentSystem* const system = m_system.get();
    if (!m_enabled || !m_renderer || system == nullptr) {
        return;
    }
    m_rays.clear();
    for (const Box2DComponentSystem::RecordedRay& ray : system->getRecordedRays()) {
        const Vector2<float>& end = ray.hit ? *ray.hit : ray.to;
        m_rays.push_back(
            {{ray.from.x, ray.from.y}, {end.x, end.y}, ray.hit ? kRayHitColour : kRayMissColour});
    }
    m_renderer->drawWorld(system->getBox2DWorld(), m_rays);

    Matrix4 view;
    for (int k = 0; k < 16; ++k) {
        view.m[k] = pass.transforms.view[k];
    }
    const renderer::RenderPassState::DepthFunction depth =
        pass.depth_function != nullptr ? pass.depth_function : &renderer::squaredViewDistance;
    const float sortDepth = depth(view, Vector3<float>(0.0F, 0.0F, 0.0F));
    for (renderer::RenderQueueEntry* const entry : {&m_line_entry, &m_triangle_entry}) {
        if (entry->material == nullptr || entry->binding == nullptr || entry->mesh == nullptr) {
            continue;
        }
        entry->model_view = view;
        entry->sort_depth = sortDepth;
        list.push_back(entry);
    }
}

}  // namespace engine::hydra
