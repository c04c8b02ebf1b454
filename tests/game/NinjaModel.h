#pragma once
// Runs the numpy model of the player's arithmetic (tests/game/ninja_model.py) and reads back the
// numbers it prints, one a line.

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Python.h"

namespace kr::test {

// Runs `code` after importing the model; every printed line is one number.
[[nodiscard]] inline std::vector<double> ninjaModel(const std::string& code) {
    const std::string output = runPython("import sys\nsys.path.insert(0, '" + std::string(sourceDir()) +
                                         "/tests/game')\nfrom ninja_model import *\n" + code + "\n");
    std::vector<double> numbers;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty()) {
            numbers.push_back(line == "None" ? -1.0 : std::stod(line));
        }
    }
    return numbers;
}

}  // namespace kr::test
