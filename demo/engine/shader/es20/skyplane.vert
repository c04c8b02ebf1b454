#version 100
// The sky plane: its mesh through the model-view-projection matrix, pushed to the far plane so that
// everything drawn after it stays in front; drawn with default.frag in the global colour.

attribute vec3 v_position;
attribute vec2 v_tex_coord_0;

uniform mat4 model_view_projection_mx;
uniform mat4 diffuse_texture_mx;
uniform vec4 global_color;

varying vec2 f_tex_coord;
varying vec4 f_color;

void main() {
    vec4 position = model_view_projection_mx * vec4(v_position, 1.0);
    gl_Position = vec4(position.xy, position.w * 0.99999, position.w);
    f_tex_coord = (diffuse_texture_mx * vec4(v_tex_coord_0, 0.0, 1.0)).xy;
    f_color = global_color;
}
