#version 100
// The untextured default: the interpolated colour. VARYING_COLOR changes nothing here.
// glslang: -DVARYING_COLOR
precision mediump float;

varying vec4 f_color;

void main() {
    gl_FragColor = f_color;
}
