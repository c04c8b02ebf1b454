#include "tests/support/PyroFixtures.h"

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
           "/tests/support')\nimport pyro_model\ntext = open('" + sourceDir() + "/tests/os/particles/fixtures/" +
           fixture + ".pyro.txt').read()\n" + setup + "\n";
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
    const std::string output = runPython(prelude(fixture, setup) + "pyro_model.print_quads(pyro_model.quads(text, " +
                                         arguments + "))\n");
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

double closestPyroEvent(const std::string& fixture, const std::string& setup, const std::string& arguments) {
    return std::stod(runPython(prelude(fixture, setup) + "print('%.12g' % pyro_model.closest_event(text, " +
                               arguments + "))\n"));
}

}  // namespace kr::test
