// model_convert: converts a glTF 2.0 file (.gltf or .glb) into a model file.
//
//   model_convert INPUT OUTPUT
//
// An OUTPUT ending in ".gr2c" is written deflated, any other plain. Warnings (what the model file
// leaves out) go to standard error; a glTF the converter refuses leaves no OUTPUT and exits with 1.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/model/GltfConverter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: model_convert INPUT.gltf|INPUT.glb OUTPUT.gr2|OUTPUT.gr2c\n", stderr);
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    const auto encoding = std::filesystem::path(output).extension() == ".gr2c"
                              ? os::model::FileEncoding::Deflated
                              : os::model::FileEncoding::Plain;
    const kr::tools::GltfConverter::Result result = kr::tools::GltfConverter::convertFile(input, encoding);
    for (const std::string& warning : result.warnings) {
        std::fprintf(stderr, "model_convert: %s: warning: %s\n", input.c_str(), warning.c_str());
    }
    if (!result.ok) {
        std::fprintf(stderr, "model_convert: %s: %s\n", input.c_str(), result.error.c_str());
        return 1;
    }
    // Written beside the output and renamed over it, so a failed write leaves no half file.
    const std::string temporary = output + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(result.file.data(), static_cast<std::streamsize>(result.file.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "model_convert: cannot write '%s'\n", output.c_str());
            std::filesystem::remove(temporary);
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, output, error);
    if (error) {
        std::fprintf(stderr, "model_convert: cannot write '%s': %s\n", output.c_str(),
                     error.message().c_str());
        std::filesystem::remove(temporary);
        return 1;
    }
    return 0;
}
