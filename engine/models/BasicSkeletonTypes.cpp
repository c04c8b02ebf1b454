// Six skeleton classes the class tree carries by name only, so that the numbering of every class
// includes them; nothing is ever made of them.

#include "engine/core/casting/ClassInfo.h"
#include "engine/resources/Resource.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/actions/Action.h"

namespace engine {

namespace {

using casting::class_info;
using casting::detail::ClassRegistrar;

// A registrar entry takes its base as a non-const pointer, while staticClassInfo() hands out a
// const record.
class_info* base(const class_info& record) {
    return const_cast<class_info*>(&record);
}

// Constant initialisation has these records ready before any dynamic initialiser runs, so the
// registrars below can take references to them whatever order the program's units start in.
constinit class_info g_basic_skeleton_instance{};
constinit class_info g_basic_skeleton_actor{};
constinit class_info g_basic_skeleton_animation_action{};
constinit class_info g_basic_skeleton_mesh_actor{};
constinit class_info g_basic_skeleton_mesh_with_visibility_actor{};
constinit class_info g_basic_skeleton_attachment_actor{};

// Elements of an array are constructed in order, so the mesh actor's entry runs before the one
// that names it as its base. That base is given by the record's address, since there is no class
// to ask for it.
const ClassRegistrar g_registrars[] = {
    {g_basic_skeleton_instance, "engine::BasicSkeletonInstance", 0, base(Resource::staticClassInfo())},
    {g_basic_skeleton_actor, "engine::BasicSkeletonActor", 0, base(ActorBase::staticClassInfo())},
    {g_basic_skeleton_animation_action, "engine::BasicSkeletonAnimationAction", 0,
     base(actions::Action::staticClassInfo())},
    {g_basic_skeleton_mesh_actor, "engine::BasicSkeletonMeshActor", 0, base(ActorBase::staticClassInfo())},
    {g_basic_skeleton_mesh_with_visibility_actor, "engine::BasicSkeletonMeshWithVisibilityActor", 0,
     &g_basic_skeleton_mesh_actor},
    {g_basic_skeleton_attachment_actor, "engine::BasicSkeletonAttachmentActor", 0,
     base(ActorBase::staticClassInfo())},
};

}  // namespace

}  // namespace engine
