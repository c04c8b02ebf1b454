#include <algorithm>
#include <iostream>

#include "shell/Runner.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (std::any_of(args.begin(), args.end(),
                    [](const std::string& arg) { return arg == "--help" || arg == "-h"; })) {
        std::cout << shell::runnerUsage();
        return 0;
    }
    std::string error;
    const auto options = shell::parseRunnerOptions(args, error);
    if (!options) {
        // The reason, and where the rest is: the whole usage would bury the one line that matters.
        std::cerr << "runner: " << error << "\n"
                  << "runner: 'runner --help' lists the options\n";
        return 2;
    }
    return shell::Runner(*options).run(std::cout);
}
