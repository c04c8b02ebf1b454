#pragma once
// A material and its texture maps. Each map says by a usage name how the material uses it and points
// to the material that holds the map's texture.

#include <string>
#include <vector>

#include "os/model/ExtendedData.h"

namespace os::model {

struct Texture;

struct Material {
    struct Map {
        std::string usage;
        const Material* material = nullptr;
    };

    std::string name;
    std::vector<Map> maps;
    const Texture* texture = nullptr;
    ExtendedData extended_data;
};

}  // namespace os::model
