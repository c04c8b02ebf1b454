#include "engine/hydra/CameraMatrix.h"

#include <cmath>
#include <cstring>

namespace engine::hydra::camera_matrix {

namespace {

// The determinant of the 3x3 minor left when row r and column c are struck out.
float minorDeterminant(const float* m, int r, int c) {
    float a[9];
    int k = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == r) {
            continue;
        }
        for (int j = 0; j < 4; ++j) {
            if (j != c) {
                a[k++] = m[4 * i + j];
            }
        }
    }
    return (a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6])) +
           a[2] * (a[3] * a[7] - a[4] * a[6]);
}

}  // namespace

void transpose(float* out, const float* in) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out[4 * c + r] = in[4 * r + c];
        }
    }
}

void multiply(float* out, const float* a, const float* b) {
    float product[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            product[4 * i + j] = ((a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j]) + a[4 * i + 2] * b[8 + j]) +
                                 a[4 * i + 3] * b[12 + j];
        }
    }
    std::memcpy(out, product, sizeof product);
}

bool invert(float* out, const float* in) {
    float cofactor[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const float minor = minorDeterminant(in, r, c);
            cofactor[4 * r + c] = ((r + c) % 2 == 0) ? minor : -minor;
        }
    }
    const float det =
        ((in[0] * cofactor[0] + in[1] * cofactor[1]) + in[2] * cofactor[2]) + in[3] * cofactor[3];
    const float invDet = 1.0F / det;
    if (det == 0.0F || !std::isfinite(det) || !std::isfinite(invDet)) {
        return false;
    }
    float inverse[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            inverse[4 * r + c] = cofactor[4 * c + r] * invDet;
        }
    }
    if (!isFinite(inverse)) {
        return false;
    }
    std::memcpy(out, inverse, sizeof inverse);
    return true;
}

bool isFinite(const float* m) {
    for (int k = 0; k < 16; ++k) {
        if (!std::isfinite(m[k])) {
            return false;
        }
    }
    return true;
}

void setIdentity(float* out) {
    for (int k = 0; k < 16; ++k) {
        out[k] = (k % 5 == 0) ? 1.0F : 0.0F;
    }
}

}  // namespace engine::hydra::camera_matrix
