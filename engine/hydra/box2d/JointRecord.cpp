#include "engine/hydra/box2d/JointRecord.h"

#include <box2d/b2_common.h>
#include <box2d/b2_distance_joint.h>

namespace engine::hydra::box2d {

b2DistanceJoint* JointRecord::distanceJoint() const {
    for (b2Joint* const joint : {m_primary, m_secondary}) {
        if (joint != nullptr && joint->GetType() == e_distanceJoint) {
            return static_cast<b2DistanceJoint*>(joint);
        }
    }
    return nullptr;
}

void JointRecord::refreshStiffness() {
    b2DistanceJoint* const joint = distanceJoint();
    if (joint == nullptr) {
        return;
    }
    float stiffness = 0.0F;
    float damping = 0.0F;
    if (isSoft()) {
        b2LinearStiffness(stiffness, damping, m_frequency_hz, m_damping_ratio, joint->GetBodyA(),
                          joint->GetBodyB());
    }
    joint->SetStiffness(stiffness);
    joint->SetDamping(damping);
}

void JointRecord::applySoftness() {
    b2DistanceJoint* const joint = distanceJoint();
    if (joint == nullptr) {
        return;
    }
    refreshStiffness();
    // Box2D clamps each bound against the other, so the order of the calls matters.
    if (isSoft()) {
        joint->SetMaxLength(b2_maxFloat);
        joint->SetMinLength(0.0F);
    } else {
        const float length = joint->GetLength();
        joint->SetMinLength(0.0F);
        joint->SetMaxLength(length);
        joint->SetMinLength(length);
    }
}

}  // namespace engine::hydra::box2d
