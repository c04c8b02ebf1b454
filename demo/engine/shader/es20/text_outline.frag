#version 100
// Glyph outlines: the outline atlas's coverage in the outline colour, times the global colour.
precision mediump float;

uniform sampler2D glyph_outline_texture;
uniform vec4 outline_color;
uniform vec4 global_color;

varying vec2 f_tex_coord;

void main() {
    vec4 color = outline_color * global_color;
    gl_FragColor = vec4(color.rgb, color.a * texture2D(glyph_outline_texture, f_tex_coord).a);
}
