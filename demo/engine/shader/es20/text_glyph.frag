#version 100
// Atlased glyphs: the glyph atlas's coverage in the glyph colour, times the global colour.
precision mediump float;

uniform sampler2D glyph_texture;
uniform vec4 glyph_color;
uniform vec4 global_color;

varying vec2 f_tex_coord;

void main() {
    vec4 color = glyph_color * global_color;
    gl_FragColor = vec4(color.rgb, color.a * texture2D(glyph_texture, f_tex_coord).a);
}
