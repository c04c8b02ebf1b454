#pragma once
// What a texture is looked up by: the map material that names its file, and the slot it fills.

namespace os::model {
struct Material;
}

namespace engine {

struct GrannyTextureKey {
    enum Slot : int { Diffuse = 0, Opacity = 1 };

    const os::model::Material* mapMaterial = nullptr;
    int slot = Diffuse;
};

}  // namespace engine
