// Prints information keys as "key=value" lines from a process of its own, with the program's folders
// under the directory given first:
//   information_probe DIR KEY...
// A key without an answer prints "key=<none>".

#include <cstdio>
#include <string>

#include "platform/filesystem/FileSystemiOS.h"
#include "platform/information/InformationService.h"
#include "platform/services/ServiceManager.h"

// The exit status is 2 without a directory, 1 when the manager offers no information service and 0
// otherwise, even if no key had an answer.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: information_probe DIR KEY...\n");
        return 2;
    }
    using platform::filesystem::FileSystemiOS;
    const std::string dir = argv[1];
    // The paths are static state of FileSystemiOS, so they are set before startup() lets a service
    // read them.
    FileSystemiOS::setDataPath(dir + "/data");
    FileSystemiOS::setDocumentsPath(dir + "/data/Documents");
    FileSystemiOS::setCachesPath(dir + "/caches");
    FileSystemiOS::setBundlePath(dir + "/bundle");

    platform::services::ServiceManager manager;
    manager.startup();
    const platform::information::InformationService* information = manager.getInformationService();
    if (information == nullptr) {
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string key = argv[i];
        // getValue<T> answers only in the type the provider gives, so a key is asked for in one
        // type after another until one fits. The test is on the optional and not on its content:
        // an empty string still prints "key=", and a false flag prints "key=false".
        if (const auto text = information->getValue<std::string>(key)) {
            std::printf("%s=%s\n", key.c_str(), text->c_str());
        } else if (const auto flag = information->getValue<bool>(key)) {
            std::printf("%s=%s\n", key.c_str(), *flag ? "true" : "false");
        } else if (const auto number = information->getValue<int>(key)) {
            std::printf("%s=%d\n", key.c_str(), *number);
        } else if (const auto real = information->getValue<float>(key)) {
            // %g keeps six significant digits, so a long fraction is printed rounded.
            std::printf("%s=%g\n", key.c_str(), static_cast<double>(*real));
        } else if (const auto wide = information->getValue<double>(key)) {
            std::printf("%s=%g\n", key.c_str(), *wide);
        } else {
            std::printf("%s=<none>\n", key.c_str());
        }
    }
    return 0;
}
