#include "engine/lua/bindings/CameraBindings.h"

#include <memory>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/TextureResource.h"
#include "engine/scene/Camera.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/PerspectiveCamera.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

// The single-point forms: the engine also converts whole lists.
Vector3<float> screenToWorld(const Camera& camera, const Vector2<float>& screen) {
    return camera.screenToWorld(screen);
}
Vector2<float> worldToScreen(const Camera& camera, const Vector3<float>& world) {
    return camera.worldToScreen(world);
}
// Camera is abstract; its class table would otherwise answer calls with the actor's constructor.
std::unique_ptr<Camera> noCamera(lua_State* L) {
    krlb::raise(L, "Camera cannot be made: make an OrthographicCamera or a PerspectiveCamera");
    return nullptr;
}
void setRenderTarget(Camera& camera, const std::shared_ptr<RenderTarget>& target) {
    camera.setRenderToTextureTarget(target);
}
float zoomFactor(const Camera& camera) {
    return camera.getZoomFactor();
}
void setZoomFactor(Camera& camera, float zoom) {
    camera.setZoomFactor(zoom);
}

}  // namespace

void registerCameraBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    krlb::ClassBinder<Camera>(L, "Camera")
        .constructor(krlb::factory<&noCamera>)
        .property<&Camera::getViewportOffset, &Camera::setViewportOffset>("viewport_offset")
        .property<&Camera::getViewportSize, &Camera::setViewportSize>("viewport_size")
        .property<&Camera::getScreenSize, &Camera::setScreenSize>("screen_size")
        .property<&Camera::getWorldSize, &Camera::setWorldSize>("world_size")
        .property<&Camera::getClippingPlanes, &Camera::setClippingPlanes>("clipping_planes")
        .property<&Camera::getClearColorOn, &Camera::setClearColorOn>("clear_color_on")
        .property<&Camera::getClearColor, &Camera::setClearColor>("clear_color")
        .property<&Camera::getClearDepthOn, &Camera::setClearDepthOn>("clear_depth_on")
        .property<&Camera::getClearStencilOn, &Camera::setClearStencilOn>("clear_stencil_on")
        .property<&Camera::getScene, &Camera::setScene>("scene")
        .property<&Camera::getRenderToTextureOn, &Camera::setRenderToTextureOn>("render_to_texture_on")
        .property<&Camera::getRenderPriority, &Camera::setRenderPriority>("render_priority")
        .property<&zoomFactor, &setZoomFactor>("zoom_factor")
        .property<&Camera::getRenderToTextureTarget, &setRenderTarget>("render_to_texture_target")
        .method<&screenToWorld>("screenToWorld")
        .method<&worldToScreen>("worldToScreen")
        .method<&Camera::getRenderToTextureInstance>("getRenderToTextureInstance");
    krlb::ClassBinder<OrthographicCamera>(L, "OrthographicCamera").constructor<>();
    krlb::ClassBinder<PerspectiveCamera>(L, "PerspectiveCamera")
        .constructor<>()
        .property<&PerspectiveCamera::getFov, &PerspectiveCamera::setFov>("fov");
}

}  // namespace engine::lua
