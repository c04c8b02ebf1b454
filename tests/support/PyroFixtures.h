#pragma once
// The particle tests' effect files: protobuf texts in tests/os/particles/fixtures/ that the build
// encodes into the build tree, and the model of the kit's rules (pyro_model.py) that tests compare
// the kit's quads with.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kr::test {

// The folder of the encoded files ("<name>.pyro").
[[nodiscard]] std::string pyroFixtureDir();
// The encoded bytes and the text of "<name>.pyro".
[[nodiscard]] std::string pyroFixtureBytes(const std::string& name);
[[nodiscard]] std::string pyroFixtureText(const std::string& name);

struct ModelQuad {
    int layer = 0;
    std::array<std::array<double, 3>, 4> corners{};
    std::array<int, 4> color{};
    std::array<std::array<double, 2>, 4> uv{};
};

// A quad as the kit wrote it: four corners' positions, colour bytes and texture coordinates.
struct DrawnQuad {
    std::array<std::array<float, 3>, 4> positions{};
    std::array<std::array<std::uint8_t, 4>, 4> colors{};
    std::array<std::array<float, 2>, 4> uvs{};
};

// The same quads in the same order: corners within 1e-3 (relative beyond 1), colours within one step,
// texture coordinates exact.
void expectQuadsMatchModel(const std::vector<DrawnQuad>& drawn, const std::vector<ModelQuad>& model,
                           const std::string& label);

// Runs pyro_model.quads over the fixture's text with the Python arguments `arguments` (everything
// after the text: "'fountain', clocks, positions, samples=[3, 9]"), after `setup` (Python statements
// that define what the arguments name). The quads of each sample, in drawing order.
[[nodiscard]] std::map<int, std::vector<ModelQuad>> runPyroModel(const std::string& fixture,
                                                                 const std::string& setup,
                                                                 const std::string& arguments);
// pyro_model.closest_event over the fixture: how near a birth or death comes to the frames.
[[nodiscard]] double closestPyroEvent(const std::string& fixture, const std::string& setup,
                                      const std::string& arguments);

}  // namespace kr::test
