#version 100
// Text quads: positions through the model-view-projection matrix, glyph texture coordinates as they
// stand.

attribute vec3 v_position;
attribute vec2 v_tex_coord_0;

uniform mat4 model_view_projection_mx;

varying vec2 f_tex_coord;

void main() {
    gl_Position = model_view_projection_mx * vec4(v_position, 1.0);
    f_tex_coord = v_tex_coord_0;
}
