#include <algorithm>
#include <iostream>

#include "shell/Runner.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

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
    const int status = shell::Runner(*options).run(std::cout);
#if defined(__SANITIZE_ADDRESS__)
    // Checked here, with the GL driver's threads still parked: the check at exit races them as the
    // driver shuts them down, and its tracer has crashed stopping them.
    __lsan_do_leak_check();
#endif
    return status;
}
