#pragma once
// Which texture maps a material of a model file uses, as the renderer needs them: the map material of
// its diffuse map and of its opacity map (each holds the texture's file name), or none.

namespace os::model {
struct Material;
}

namespace engine {

struct MaterialMapRecord {
    const os::model::Material* material = nullptr;
    const os::model::Material* diffuseMap = nullptr;
    const os::model::Material* opacityMap = nullptr;
};

}  // namespace engine
