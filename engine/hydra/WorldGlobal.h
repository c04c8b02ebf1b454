#pragma once
// The base of per-world singletons: World::getGlobal makes one object of each class on first request
// (through the create function of the class's ClassMetadata, forWorldGlobal) and owns it until the
// world goes. Scripts hold globals: a value kept past its world reads as destroyed from the moment
// the world's destruction begins.

#include "engine/core/LifeTracked.h"
#include "engine/core/casting/ClassInfo.h"

namespace engine::hydra {

class World;

class WorldGlobal : public class_base, public LifeTracked {
    KR_CLASS(WorldGlobal, class_base)

    WorldGlobal() = default;
    WorldGlobal(const WorldGlobal&) = delete;
    WorldGlobal& operator=(const WorldGlobal&) = delete;
    ~WorldGlobal() override = default;

private:
    friend class World;
};

}  // namespace engine::hydra
