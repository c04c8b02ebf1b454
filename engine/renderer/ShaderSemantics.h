#pragma once
// How the renderer feeds a GLSL program without knowing its source: every uniform and attribute gets
// a semantic from its name, and every variable a value-type code from its GL type.
//
// Uniforms: 1 "model_view_mx", 2 "model_view_projection_mx", 3 "global_color", 4 "diffuse_texture",
// 5 "diffuse_texture_mx", 6 "diffuse_texture_is_valid", 7 "diffuse_alpha_texture", 8 "glyph_texture",
// 9 "glyph_outline_texture" (object values, sent per draw); 10 "projection_mx" to 20
// "world_units_to_pixels_ratio" (camera values, op 37 with built-in index semantic - 10); 21 any
// other name (a material's named constant).
// Attributes: 1 "v_position", 2 "v_normal", 3 "v_color", 4 "v_tex_coord_0", 5 "v_tex_coord_1",
// 6 "v_point_size", 7 "v_bone_weights", 8 "v_bone_indices", each fed from vertex-description slot
// semantic - 1; 9 any other name, never fed.

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

enum UniformSemantic : std::int32_t {
    UniformSemantic_ModelView = 1,
    UniformSemantic_ModelViewProjection = 2,
    UniformSemantic_GlobalColor = 3,
    UniformSemantic_DiffuseTexture = 4,
    UniformSemantic_DiffuseTextureMatrix = 5,
    UniformSemantic_DiffuseTextureIsValid = 6,
    UniformSemantic_DiffuseAlphaTexture = 7,
    UniformSemantic_GlyphTexture = 8,
    UniformSemantic_GlyphOutlineTexture = 9,
    UniformSemantic_Projection = 10,
    UniformSemantic_InverseProjection = 11,
    UniformSemantic_Camera = 12,
    UniformSemantic_ViewProjection = 13,
    UniformSemantic_CameraForward = 14,
    UniformSemantic_CameraUp = 15,
    UniformSemantic_CameraSide = 16,
    UniformSemantic_CameraWorldPosition = 17,
    UniformSemantic_ViewportSize = 18,
    UniformSemantic_PixelsToWorldUnitsRatio = 19,
    UniformSemantic_WorldUnitsToPixelsRatio = 20,
    UniformSemantic_Constant = 21,
};
inline constexpr std::int32_t kFirstCameraUniformSemantic = UniformSemantic_Projection;

enum AttributeSemantic : std::int32_t {
    AttributeSemantic_Position = 1,
    AttributeSemantic_Normal = 2,
    AttributeSemantic_Color = 3,
    AttributeSemantic_TexCoord0 = 4,
    AttributeSemantic_TexCoord1 = 5,
    AttributeSemantic_PointSize = 6,
    AttributeSemantic_BoneWeights = 7,
    AttributeSemantic_BoneIndices = 8,
    AttributeSemantic_Other = 9,
};

enum ShaderValueType : std::int32_t {
    ShaderValueType_F32 = 0,
    ShaderValueType_V2F = 1,
    ShaderValueType_V3F = 2,
    ShaderValueType_V4F = 3,
    ShaderValueType_V4FArray = 4,
    ShaderValueType_I32 = 5,
    ShaderValueType_V2I = 6,
    ShaderValueType_V3I = 7,
    ShaderValueType_V4I = 8,
    ShaderValueType_Bool = 9,
    ShaderValueType_V2B = 10,
    ShaderValueType_V3B = 11,
    ShaderValueType_V4B = 12,
    ShaderValueType_Sampler2D = 13,
    ShaderValueType_SamplerCube = 14,
    ShaderValueType_M4F = 15,
    ShaderValueType_Invalid = 16,
};

// The built-in names in semantic order: uniforms 1-20, attributes 1-8.
inline constexpr const char* kUniformSemanticNames[] = {
    "model_view_mx",
    "model_view_projection_mx",
    "global_color",
    "diffuse_texture",
    "diffuse_texture_mx",
    "diffuse_texture_is_valid",
    "diffuse_alpha_texture",
    "glyph_texture",
    "glyph_outline_texture",
    "projection_mx",
    "inverse_projection_mx",
    "camera_mx",
    "view_projection_mx",
    "camera_forward",
    "camera_up",
    "camera_side",
    "camera_world_position",
    "viewport_size",
    "pixels_to_world_units_ratio",
    "world_units_to_pixels_ratio",
};
inline constexpr const char* kAttributeSemanticNames[] = {
    "v_position",    "v_normal",     "v_color",        "v_tex_coord_0",
    "v_tex_coord_1", "v_point_size", "v_bone_weights", "v_bone_indices",
};

// The value type of a GL type (glGetActiveUniform, glGetActiveAttrib); 16 for any other.
[[nodiscard]] constexpr ShaderValueType shaderValueTypeOf(std::uint32_t glType) {
    switch (glType) {
        case 0x1406:  // FLOAT
            return ShaderValueType_F32;
        case 0x8B50:  // FLOAT_VEC2
            return ShaderValueType_V2F;
        case 0x8B51:  // FLOAT_VEC3
            return ShaderValueType_V3F;
        case 0x8B52:  // FLOAT_VEC4
            return ShaderValueType_V4F;
        case 0x1404:  // INT
            return ShaderValueType_I32;
        case 0x8B53:  // INT_VEC2
            return ShaderValueType_V2I;
        case 0x8B54:  // INT_VEC3
            return ShaderValueType_V3I;
        case 0x8B55:  // INT_VEC4
            return ShaderValueType_V4I;
        case 0x8B56:  // BOOL
            return ShaderValueType_Bool;
        case 0x8B57:  // BOOL_VEC2
            return ShaderValueType_V2B;
        case 0x8B58:  // BOOL_VEC3
            return ShaderValueType_V3B;
        case 0x8B59:  // BOOL_VEC4
            return ShaderValueType_V4B;
        case 0x8B5E:  // SAMPLER_2D
            return ShaderValueType_Sampler2D;
        case 0x8B60:  // SAMPLER_CUBE
            return ShaderValueType_SamplerCube;
        case 0x8B5C:  // FLOAT_MAT4
            return ShaderValueType_M4F;
        default:
            return ShaderValueType_Invalid;
    }
}

// How the verbose program report names a GL type: "f32", "v2f", ..., "matrix2x2 (invalid)",
// "matrix3x3 (invalid)", "(invalid)".
[[nodiscard]] constexpr const char* shaderValueTypeText(std::uint32_t glType) {
    switch (glType) {
        case 0x8B5A:  // FLOAT_MAT2
            return "matrix2x2 (invalid)";
        case 0x8B5B:  // FLOAT_MAT3
            return "matrix3x3 (invalid)";
        default:
            break;
    }
    constexpr const char* kTexts[] = {"f32", "v2f",       "v3f",         "v4f",  "v4f",      "i32",
                                      "v2i", "v3i",       "v4i",         "bool", "v2b",      "v3b",
                                      "v4b", "sampler2D", "samplerCube", "m4f",  "(invalid)"};
    return kTexts[shaderValueTypeOf(glType)];
}

}  // namespace engine
