#pragma once
// The base of per-world singletons: World::getGlobal makes one object of each class on first request
// (through the create function of the class's ClassMetadata, forWorldGlobal) and owns it until the
// world goes.

#include "engine/core/casting/ClassInfo.h"

namespace engine::hydra {

class WorldGlobal : public class_base {
    KR_CLASS(WorldGlobal, class_base)

    WorldGlobal() = default;
    WorldGlobal(const WorldGlobal&) = delete;
    WorldGlobal& operator=(const WorldGlobal&) = delete;
    ~WorldGlobal() override = default;
};

}  // namespace engine::hydra
