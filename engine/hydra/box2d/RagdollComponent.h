#pragma once
// A ragdoll: something the physics system poses after every world step (phase 75, after the bodies'
// transforms were written back). It is in the system's ragdoll list while active.

#include "engine/hydra/Component.h"

namespace engine::hydra {
class Box2DComponentSystem;
}

namespace engine::hydra::box2d {

class RagdollComponent : public Component {
    KR_CLASS(RagdollComponent, Component)

    RagdollComponent();
    ~RagdollComponent() override;

    void detached() override;

    // Into the physics system's ragdoll list or out of it; nothing when it already is where asked.
    void setRagdollActive(bool active);
    [[nodiscard]] bool isRagdollActive() const { return m_active; }

    virtual void ragdollUpdate(float dt) = 0;

protected:
    [[nodiscard]] Box2DComponentSystem* getPhysicsSystem() const;

private:
    bool m_active = false;
};

}  // namespace engine::hydra::box2d
