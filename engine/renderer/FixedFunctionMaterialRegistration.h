#pragma once
// The hook through which the fixed-function materials reach the resource manager: the fixed-function
// renderer calls it from its constructor, and it registers the built-in materials' loader the first
// time (later calls do nothing).

namespace engine::renderer {

void registerFixedFunctionMaterials();

}  // namespace engine::renderer
