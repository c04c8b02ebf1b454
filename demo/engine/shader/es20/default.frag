#version 100
// The textured default: the interpolated colour times the diffuse texture when one is bound.
// SPLIT_ALPHA takes the alpha from the red channel of a second texture; FOG mixes in the fog colour
// by the view distance: fog_falloff_mode 0 linear between fog_distances (start, end), 1 exponential,
// 2 squared exponential, both with fog_density. VARYING_COLOR changes nothing here.
// glslang: -DVARYING_COLOR
// glslang: -DSPLIT_ALPHA
// glslang: -DVARYING_COLOR -DSPLIT_ALPHA
// glslang: -DFOG
// glslang: -DVARYING_COLOR -DFOG
precision mediump float;

uniform sampler2D diffuse_texture;
uniform bool diffuse_texture_is_valid;
#ifdef SPLIT_ALPHA
uniform sampler2D diffuse_alpha_texture;
#endif
#ifdef FOG
uniform int fog_falloff_mode;
uniform float fog_density;
uniform vec2 fog_distances;
uniform vec4 fog_color;
varying float f_fog_distance;
#endif

varying vec2 f_tex_coord;
varying vec4 f_color;

void main() {
    vec4 color = f_color;
    if (diffuse_texture_is_valid) {
        vec4 texel = texture2D(diffuse_texture, f_tex_coord);
#ifdef SPLIT_ALPHA
        texel.a = texture2D(diffuse_alpha_texture, f_tex_coord).r;
#endif
        color *= texel;
    }
#ifdef FOG
    float visible = 1.0;
    if (fog_falloff_mode == 0) {
        float span = max(fog_distances.y - fog_distances.x, 0.0001);
        visible = (fog_distances.y - f_fog_distance) / span;
    } else if (fog_falloff_mode == 1) {
        visible = exp(-fog_density * f_fog_distance);
    } else {
        float d = fog_density * f_fog_distance;
        visible = exp(-d * d);
    }
    color.rgb = mix(fog_color.rgb, color.rgb, clamp(visible, 0.0, 1.0));
#endif
    gl_FragColor = color;
}
