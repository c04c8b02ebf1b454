#version 100
// Point sprites: the diffuse texture across the point, times the global colour (CONSTANT_COLOR) or
// the interpolated vertex colour (VARYING_COLOR).
// glslang: -DCONSTANT_COLOR
// glslang: -DVARYING_COLOR
precision mediump float;

uniform sampler2D diffuse_texture;
uniform bool diffuse_texture_is_valid;
#ifdef VARYING_COLOR
varying vec4 f_color;
#else
uniform vec4 global_color;
#endif

void main() {
#ifdef VARYING_COLOR
    vec4 color = f_color;
#else
    vec4 color = global_color;
#endif
    if (diffuse_texture_is_valid) {
        color *= texture2D(diffuse_texture, gl_PointCoord);
    }
    gl_FragColor = color;
}
