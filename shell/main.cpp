#include <iostream>

#include "shell/Runner.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << shell::runnerUsage();
        return 0;
    }
    std::string error;
    const auto options = shell::parseRunnerOptions(args, error);
    if (!options) {
        std::cerr << "runner: " << error << "\n" << shell::runnerUsage();
        return 2;
    }
    return shell::Runner(*options).run(std::cout);
}
