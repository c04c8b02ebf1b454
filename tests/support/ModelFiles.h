#pragma once
// Model files for tests, written through the schema's own generated classes: a file's bytes from a
// message, and the messages the tests start from.

#include <string>
#include <string_view>
#include <vector>

#include "engine/serialization/protobuf/model.pb.h"
#include "os/model/FileContainer.h"

namespace kr::test {

namespace modelpb = engine::serialization::protobuf::model;

// The file's bytes (header and message, deflated when asked).
[[nodiscard]] std::string encodeModelFile(const modelpb::ModelFile& file,
                                          os::model::FileEncoding encoding = os::model::FileEncoding::Plain);

// A curve of `dimension` floats a key.
[[nodiscard]] modelpb::Curve makeCurve(const std::vector<float>& knots, const std::vector<float>& controls,
                                       int dimension,
                                       modelpb::Curve::Interpolation interpolation = modelpb::Curve::LINEAR);

// One skeleton of bones named `bones` (each the child of the one before, one unit above it), one model
// "m" on it, and an animation "a" of `duration` seconds whose track group "m" moves the first bone's x
// from 0 to `duration` (its position tells the local clock).
[[nodiscard]] modelpb::ModelFile chainModelFile(const std::vector<std::string>& bones, float duration = 2);

// A mesh of `vertices` vertices along x bound to the listed bones, with one triangle group over
// whole triangles (vertices rounded down to a multiple of 3).
modelpb::Mesh* addMesh(modelpb::ModelFile& file, std::string_view name, int vertices,
                       const std::vector<std::string>& boneBindings);

// addMesh, and the mesh added to the file's first model.
modelpb::Mesh* addModelMesh(modelpb::ModelFile& file, std::string_view name, int vertices,
                            const std::vector<std::string>& boneBindings);

}  // namespace kr::test
