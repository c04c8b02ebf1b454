#version 100
// Text rendered into one texture: its coverage (alpha) times the global colour.
precision mediump float;

uniform sampler2D diffuse_texture;
uniform vec4 global_color;

varying vec2 f_tex_coord;

void main() {
    gl_FragColor = vec4(global_color.rgb, global_color.a * texture2D(diffuse_texture, f_tex_coord).a);
}
