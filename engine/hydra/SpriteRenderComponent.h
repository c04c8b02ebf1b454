#pragma once
// A mesh render component meant for the built-in sprite quad. It is drawn exactly as a mesh
// component is; the default render sub-system draws it as one.

#include "engine/hydra/MeshRenderComponent.h"

namespace engine::hydra {

class SpriteRenderComponent : public MeshRenderComponent {
    KR_CLASS(SpriteRenderComponent, MeshRenderComponent)
};

}  // namespace engine::hydra
