#version 100
// The untextured default: positions through the model-view-projection matrix, the global colour
// times (with VARYING_COLOR) the vertex colour.
// glslang: -DVARYING_COLOR

attribute vec3 v_position;
#ifdef VARYING_COLOR
attribute vec4 v_color;
#endif

uniform mat4 model_view_projection_mx;
uniform vec4 global_color;

varying vec4 f_color;

void main() {
    gl_Position = model_view_projection_mx * vec4(v_position, 1.0);
#ifdef VARYING_COLOR
    f_color = global_color * v_color;
#else
    f_color = global_color;
#endif
}
