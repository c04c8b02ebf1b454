#version 100
// A text's shadow: the coverage of the text's texture (the glyph atlas when the text is atlased) in
// the shadow colour, times the global colour's alpha.
precision mediump float;

uniform sampler2D diffuse_texture;
uniform sampler2D glyph_texture;
uniform int atlased_rendering;
uniform vec4 shadow_color;
uniform vec4 global_color;

varying vec2 f_tex_coord;

void main() {
    float coverage = atlased_rendering > 0 ? texture2D(glyph_texture, f_tex_coord).a
                                            : texture2D(diffuse_texture, f_tex_coord).a;
    gl_FragColor = vec4(shadow_color.rgb, shadow_color.a * global_color.a * coverage);
}
