#pragma once
// One model brought to life: its model clock and the controls that play on it, sampled into poses.
//
// Sampling blends every control by its effective weight (Control.h), each bone by the control's track
// mask as well. Positions and scale-shears are averaged by weight; orientations too, each turned into
// the half-space of what is gathered so far, then normalized. When the weights of a bone sum to less
// than 1 the rest pose makes up the remainder, so a control easing in from weight 0 starts from the
// rest pose; a bone nobody moves keeps its rest transform.
//
// A control binds the instance's skeleton bones to the transform tracks of its animation's track
// group by name when it starts; bones without a track keep their rest transform in that control.

#include <list>
#include <memory>
#include <span>

#include "os/model/Control.h"
#include "os/model/Matrix.h"

namespace os::model {

struct Animation;
class LocalPose;
struct Model;
struct Skeleton;
class WorldPose;

class ModelInstance {
public:
    // The model (with its skeleton, which every model of a file has) must outlive the instance.
    explicit ModelInstance(const Model& model);
    ModelInstance(const ModelInstance&) = delete;
    ModelInstance& operator=(const ModelInstance&) = delete;
    // Frees every control still bound to it.
    ~ModelInstance();

    [[nodiscard]] const Model& model() const { return *m_model; }
    [[nodiscard]] const Skeleton& skeleton() const { return *m_skeleton; }

    [[nodiscard]] float clock() const { return m_clock; }
    // Every bound control follows.
    void setClock(float clock);

    // The bound controls in the order they were played; nextControl is null after the last.
    [[nodiscard]] Control* firstControl() const;
    [[nodiscard]] Control* nextControl(const Control& control) const;
    [[nodiscard]] int controlCount() const { return static_cast<int>(m_controls.size()); }

    // Starts the animation with its local clock at 0 at the model clock startTime. Null when the
    // animation has no track group named like the model.
    Control* playAnimation(float startTime, const Animation& animation);
    // Plays a copy of the pose as a control of that local duration. Null when the pose holds fewer
    // bones than the skeleton.
    Control* playPose(float startTime, float duration, const LocalPose& pose);
    // A control of another instance, or null, is left alone.
    void freeControl(Control* control);

    // Bones first to first + count - 1 into entries first to first + count - 1 of the pose (cut to
    // what the skeleton and the pose hold).
    void sampleAnimations(int first, int count, LocalPose& result) const;
    // Entry i of the pose for bone sparse[i], for the first `count` entries (SparseBoneArray.h).
    void sampleAnimationsSparse(int count, std::span<const int> sparse, LocalPose& result) const;
    // Bones 0 to count - 1 sampled into `scratch`, then built into the world pose with the offset
    // matrix (the identity when null).
    void sampleAnimationsAccelerated(int count, const Matrix4x4* offset, LocalPose& scratch,
                                     WorldPose& result) const;

private:
    void sample(int count, int first, const int* sparse, LocalPose& result) const;

    const Model* m_model;
    const Skeleton* m_skeleton;
    float m_clock = 0;
    std::list<std::unique_ptr<Control>> m_controls;
};

}  // namespace os::model
