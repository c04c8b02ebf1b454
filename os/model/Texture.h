#pragma once
// A texture a file names: its file, its size and, while the file keeps it, a picture carried inside.

#include <cstdint>
#include <string>
#include <vector>

#include "os/model/ExtendedData.h"

namespace os::model {

struct Texture {
    std::string file_name;
    int width = 0;
    int height = 0;
    // Emptied when the file frees its texture section (File::freeSection).
    std::vector<std::uint8_t> image;
    ExtendedData extended_data;
};

}  // namespace os::model
