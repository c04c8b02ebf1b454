#version 100
// The textured default: positions through the model-view-projection matrix, texture coordinates
// through the diffuse texture matrix, the global colour times (with VARYING_COLOR) the vertex colour.
// USE_SKINNING blends two bones of bone_matrices, three rows of an affine matrix per bone; FOG hands
// the view distance to the fragment stage. SPLIT_ALPHA changes nothing here.
// glslang: -DVARYING_COLOR
// glslang: -DUSE_SKINNING
// glslang: -DSPLIT_ALPHA
// glslang: -DVARYING_COLOR -DSPLIT_ALPHA
// glslang: -DUSE_SKINNING -DSPLIT_ALPHA
// glslang: -DFOG
// glslang: -DVARYING_COLOR -DFOG
// glslang: -DUSE_SKINNING -DFOG

attribute vec3 v_position;
attribute vec2 v_tex_coord_0;
#ifdef VARYING_COLOR
attribute vec4 v_color;
#endif
#ifdef USE_SKINNING
#define MAX_BONES 32
attribute vec2 v_bone_weights;
attribute vec2 v_bone_indices;
uniform vec4 bone_matrices[MAX_BONES * 3];
#endif

uniform mat4 model_view_projection_mx;
uniform mat4 diffuse_texture_mx;
uniform vec4 global_color;
#ifdef FOG
uniform mat4 model_view_mx;
varying float f_fog_distance;
#endif

varying vec2 f_tex_coord;
varying vec4 f_color;

#ifdef USE_SKINNING
vec3 bone(float index, vec4 p) {
    int row = int(index) * 3;
    return vec3(dot(bone_matrices[row], p), dot(bone_matrices[row + 1], p), dot(bone_matrices[row + 2], p));
}
#endif

void main() {
    vec4 position = vec4(v_position, 1.0);
#ifdef USE_SKINNING
    position = vec4(bone(v_bone_indices.x, position) * v_bone_weights.x +
                        bone(v_bone_indices.y, position) * v_bone_weights.y,
                    1.0);
#endif
    gl_Position = model_view_projection_mx * position;
    f_tex_coord = (diffuse_texture_mx * vec4(v_tex_coord_0, 0.0, 1.0)).xy;
#ifdef VARYING_COLOR
    f_color = global_color * v_color;
#else
    f_color = global_color;
#endif
#ifdef FOG
    f_fog_distance = length((model_view_mx * position).xyz);
#endif
}
