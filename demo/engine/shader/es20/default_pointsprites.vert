#version 100
// Point sprites: each point point_size pixels wide (with HAS_POINTSIZE_ATTRIBUTE, times its own
// size), attenuated by the view distance d as size / sqrt(a.x + a.y d + a.z d^2) with a = attenuation.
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

void main() {
    vec4 position = vec4(v_position, 1.0);
    gl_Position = model_view_projection_mx * position;
    float d = length((model_view_mx * position).xyz);
    float size = point_size;
#ifdef HAS_POINTSIZE_ATTRIBUTE
    size *= v_point_size;
#endif
    gl_PointSize = size / sqrt(max(attenuation.x + attenuation.y * d + attenuation.z * d * d, 0.0001));
#ifdef VARYING_COLOR
    f_color = global_color * v_color;
#endif
}
