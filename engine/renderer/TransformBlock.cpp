/*
 * Derives the rest of a camera block from its projection, view and viewport size. The inverses
 * come first because the camera position is read from the inverse view and the pixel ratios from
 * points sent back through the inverse projection. Call update again after changing any of those
 * inputs.
 */
#include "engine/renderer/TransformBlock.h"

#include "engine/math/Matrix4.h"

namespace engine::renderer {

namespace {

void store(float* out, const Vector3<float>& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

float ratio(float pixels, float span) {
    return span != 0.0F ? pixels / span : 0.0F;
}

float reciprocal(float value) {
    return value != 0.0F ? 1.0F / value : 0.0F;
}

}  // namespace

void TransformBlock::update() {
    (void)Matrix4::invert(inverse_projection, projection);
    Matrix4::multiply(view_projection, projection, view);
    (void)Matrix4::invert(inverse_view, view);

    // The view's rows are the camera's axes in world space, and the camera looks down its negative
    // third axis. An identity view gives forward (0, 0, -1), up (0, 1, 0) and side (-1, 0, 0).
    const Vector3<float> ahead = (-Vector3<float>(view[8], view[9], view[10])).normalized();
    const Vector3<float> upward = Vector3<float>(view[4], view[5], view[6]).normalized();
    store(forward, ahead);
    store(up, upward);
    store(side, Vector3<float>::cross(upward, ahead));
    store(position, {inverse_view[3], inverse_view[7], inverse_view[11]});

    // Spans are measured at depth -1: 800 pixels over a span of 4 give 200, with reciprocal 0.005.
    const Vector3<float> right = Matrix4::transformPoint(inverse_projection, {1.0F, 0.0F, -1.0F});
    const Vector3<float> left = Matrix4::transformPoint(inverse_projection, {-1.0F, 0.0F, -1.0F});
    const Vector3<float> top = Matrix4::transformPoint(inverse_projection, {0.0F, 1.0F, -1.0F});
    const Vector3<float> bottom = Matrix4::transformPoint(inverse_projection, {0.0F, -1.0F, -1.0F});
    pixels_to_world_units_ratio[0] = ratio(static_cast<float>(viewport_width), right.x - left.x);
    pixels_to_world_units_ratio[1] = ratio(static_cast<float>(viewport_height), top.y - bottom.y);
    world_units_to_pixels_ratio[0] = reciprocal(pixels_to_world_units_ratio[0]);
    world_units_to_pixels_ratio[1] = reciprocal(pixels_to_world_units_ratio[1]);
}

}  // namespace engine::renderer
