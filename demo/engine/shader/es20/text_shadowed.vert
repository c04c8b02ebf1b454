#version 100
// A text's shadow: the text quads moved by shadow_offset pixels (y up) on the screen.

attribute vec3 v_position;
attribute vec2 v_tex_coord_0;

uniform mat4 model_view_projection_mx;
// The renderer feeds the viewport in whole pixels.
uniform ivec2 viewport_size;
uniform vec2 shadow_offset;

varying vec2 f_tex_coord;

void main() {
    vec4 position = model_view_projection_mx * vec4(v_position, 1.0);
    position.xy += shadow_offset * 2.0 / max(vec2(viewport_size), vec2(1.0)) * position.w;
    gl_Position = position;
    f_tex_coord = v_tex_coord_0;
}
