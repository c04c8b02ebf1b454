#include "tests/support/PyroFixtures.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/Python.h"

namespace kr::test {

namespace {

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string prelude(const std::string& fixture, const std::string& setup) {
    return std::string("import sys\nsys.path.insert(0, ") + "'" + sourceDir() +
           "/tests/support')\nimport pyro_model\ntext = open('" + sourceDir() +
           "/tests/os/particles/fixtures/" + fixture + ".pyro.txt').read()\n" + setup + "\n";
}

}  // namespace

std::string pyroFixtureDir() {
    return KR_PYRO_FIXTURE_DIR;
}

std::string pyroFixtureBytes(const std::string& name) {
    return readWhole(pyroFixtureDir() + "/" + name + ".pyro");
}

std::string pyroFixtureText(const std::string& name) {
    return readWhole(std::string(sourceDir()) + "/tests/os/particles/fixtures/" + name + ".pyro.txt");
}

std::map<int, std::vector<ModelQuad>> runPyroModel(const std::string& fixture, const std::string& setup,
                                                   const std::string& arguments) {
    const std::string output = runPython(
        prelude(fixture, setup) + "pyro_model.print_quads(pyro_model.quads(text, " + arguments + "))\n");
    std::map<int, std::vector<ModelQuad>> result;
    std::istringstream lines(output);
    std::string word;
    while (lines >> word) {
        EXPECT_EQ(word, "sample");
        int sample = 0;
        std::size_t count = 0;
        lines >> sample >> count;
        std::vector<ModelQuad>& quads = result[sample];
        for (std::size_t i = 0; i < count; ++i) {
            ModelQuad quad;
            lines >> quad.layer;
            for (auto& corner : quad.corners) {
                lines >> corner[0] >> corner[1] >> corner[2];
            }
            for (int& channel : quad.color) {
                lines >> channel;
            }
            for (auto& uv : quad.uv) {
                lines >> uv[0] >> uv[1];
            }
            quads.push_back(quad);
        }
    }
    return result;
}

void expectQuadsMatchModel(const std::vector<DrawnQuad>& drawn, const std::vector<ModelQuad>& model,
                           const std::string& label) {
    ASSERT_EQ(drawn.size(), model.size()) << label;
    for (std::size_t q = 0; q < drawn.size(); ++q) {
        for (std::size_t v = 0; v < 4; ++v) {
            for (std::size_t c = 0; c < 3; ++c) {
                const double want = model[q].corners[v][c];
                EXPECT_NEAR(drawn[q].positions[v][c], want, 1e-3 * std::max(1.0, std::fabs(want)))
                    << label << ": quad " << q << ", corner " << v << ", axis " << c;
            }
            for (std::size_t c = 0; c < 4; ++c) {
                EXPECT_NEAR(drawn[q].colors[v][c], model[q].color[c], 1)
                    << label << ": quad " << q << ", corner " << v << ", channel " << c;
            }
            EXPECT_EQ(drawn[q].uvs[v][0], model[q].uv[v][0]) << label << ": quad " << q;
            EXPECT_EQ(drawn[q].uvs[v][1], model[q].uv[v][1]) << label << ": quad " << q;
        }
    }
}

double closestPyroEvent(const std::string& fixture, const std::string& setup, const std::string& arguments) {
    return std::stod(runPython(prelude(fixture, setup) + "print('%.12g' % pyro_model.closest_event(text, " +
                               arguments + "))\n"));
}

}  // namespace kr::test
