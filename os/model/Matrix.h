#pragma once
// The kit's matrices. A 4x4 matrix is 16 floats, row after row, for row vectors: a point p maps to
// p * M, so the translation sits in the last row (elements 12, 13, 14) and M = A * B applies A first.
// A 3x4 matrix is the transpose of a 4x4 one's first three columns: three rows of four floats, each
// dotted with (x, y, z, 1), which is what a skinning palette holds.

#include <array>
#include <vector>

namespace os::model {

using Matrix4x4 = std::array<float, 16>;
using Matrix3x4 = std::array<float, 12>;

[[nodiscard]] Matrix4x4 identityMatrix();
// a * b.
[[nodiscard]] Matrix4x4 multiply(const Matrix4x4& a, const Matrix4x4& b);
// The inverse of an affine matrix (last column 0, 0, 0, 1); the identity for a singular one.
[[nodiscard]] Matrix4x4 invertAffine(const Matrix4x4& m);
// The three rows of the 3x4 palette form of m.
[[nodiscard]] Matrix3x4 transposed3x4(const Matrix4x4& m);

// Buffers of `count` identities (none for a negative count), for a mesh's palette or matrix; they free
// themselves.
[[nodiscard]] std::vector<Matrix3x4> newMatrix3x4Buffer(int count);
[[nodiscard]] std::vector<Matrix4x4> newMatrix4x4Buffer(int count);

}  // namespace os::model
