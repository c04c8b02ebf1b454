#version 100
// Point sprites: each point point_size wide (with HAS_POINTSIZE_ATTRIBUTE, times its own size),
// attenuated by the view distance d as size / sqrt(a.x / r^2 + a.y d + a.z d^2) with a = attenuation
// and r the camera's pixels a world unit, as the fixed-function renderer draws them: with the default
// attenuation (1, 0, 0) the size is in world units.
// VARYING_COLOR hands the vertex colour times the global colour to the fragment stage.
// glslang: -DHAS_POINTSIZE_ATTRIBUTE
// glslang: -DHAS_POINTSIZE_ATTRIBUTE -DVARYING_COLOR

attribute vec3 v_position;
#ifdef HAS_POINTSIZE_ATTRIBUTE
attribute float v_point_size;
#endif
#ifdef VARYING_COLOR
attribute vec4 v_color;
varying vec4 f_color;
uniform vec4 global_color;
#endif

uniform mat4 model_view_mx;
uniform mat4 model_view_projection_mx;
uniform vec3 attenuation;
uniform float point_size;
uniform vec2 pixels_to_world_units_ratio;

void main() {
    vec4 position = vec4(v_position, 1.0);
    gl_Position = model_view_projection_mx * position;
    float d = length((model_view_mx * position).xyz);
    float size = point_size;
#ifdef HAS_POINTSIZE_ATTRIBUTE
    size *= v_point_size;
#endif
    float r = pixels_to_world_units_ratio.x;
    float falloff = attenuation.x / max(r * r, 1e-12) + attenuation.y * d + attenuation.z * d * d;
    gl_PointSize = size / sqrt(max(falloff, 1e-12));
#ifdef VARYING_COLOR
    f_color = global_color * v_color;
#endif
}
