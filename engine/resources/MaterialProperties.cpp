/*
 * Supplies the renaming copy and the equality of the render-state record. The copy takes over
 * whatever fields the class has, whereas equality lists them by hand, so a field added to the
 * class is compared only once it is named here too.
 */
#include "engine/resources/MaterialProperties.h"

KR_CLASS_IMPL(engine::MaterialProperties, engine::class_base, "engine::MaterialProperties")

namespace engine {

MaterialProperties::MaterialProperties(std::string name_, const MaterialProperties& source)
    : MaterialProperties(source) {
    // The delegated copy has already brought over the source's name with the rest; only that is
    // replaced.
    name = std::move(name_);
}

MaterialProperties::~MaterialProperties() = default;

bool MaterialProperties::operator==(const MaterialProperties& other) const {
    // The name counts, so equal state under two names is unequal.
    return name == other.name && cull_faces == other.cull_faces && z_write == other.z_write &&
           z_test == other.z_test && z_depth_offset == other.z_depth_offset &&
           blend_mode == other.blend_mode && blend_mode_operand_source == other.blend_mode_operand_source &&
           blend_mode_operand_destination == other.blend_mode_operand_destination &&
           render_queue == other.render_queue && stencil_test == other.stencil_test &&
           stencil_op_fail == other.stencil_op_fail && stencil_op_depth_fail == other.stencil_op_depth_fail &&
           stencil_op_pass == other.stencil_op_pass && stencil_mask == other.stencil_mask &&
           stencil_func == other.stencil_func && stencil_func_reference == other.stencil_func_reference &&
           stencil_func_mask == other.stencil_func_mask;
}

}  // namespace engine
