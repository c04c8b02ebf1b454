// Shader files with defines written into them. The input is the file's text, a zero byte, then the
// defines, one a line: the defines always come out in full, and the rest of the text unchanged after
// them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/renderer/OpenGLES20ResourceLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string source(input.substr(0, split));
    std::vector<std::string> defines;
    if (split != std::string_view::npos) {
        std::string_view rest = input.substr(split + 1);
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            defines.emplace_back(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }
    const std::string text = engine::OpenGLES20ResourceLoader::injectDefines(source, defines);
    std::size_t written = 0;
    for (const std::string& define : defines) {
        if (!define.empty()) {
            ++written;
            if (text.find("#define " + define + "\n") == std::string::npos) {
                __builtin_trap();
            }
        }
    }
    if (written == 0 ? text != source : text.size() <= source.size()) {
        __builtin_trap();
    }
    (void)engine::OpenGLES20ResourceLoader::makeShaderPath(engine::URI("engine", "shader/es20/fuzz.frag"),
                                                           defines);
    return 0;
}
