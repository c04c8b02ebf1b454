#pragma once
// Arithmetic on camera matrices (16 floats, column-major: CameraComponent.h). None of it reports
// anything: a camera that cannot be inverted is the caller's to explain.

namespace engine::hydra::camera_matrix {

// out = in transposed (row-major to column-major and back); out may not be in.
void transpose(float* out, const float* in);
// out = a x b for row vectors (row i of out is row i of a times b); out may be a or b.
void multiply(float* out, const float* a, const float* b);
// The general inverse by cofactors. False, with out unchanged, when the determinant is 0 or its
// reciprocal or the result is not finite; out may be in.
[[nodiscard]] bool invert(float* out, const float* in);
[[nodiscard]] bool isFinite(const float* m);
void setIdentity(float* out);

}  // namespace engine::hydra::camera_matrix
