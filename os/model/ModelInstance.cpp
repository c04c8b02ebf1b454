#include "os/model/ModelInstance.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "os/model/Animation.h"
#include "os/model/LocalPose.h"
#include "os/model/Model.h"
#include "os/model/Skeleton.h"
#include "os/model/TrackGroup.h"
#include "os/model/WorldPose.h"

namespace os::model {

namespace {

void accumulate(Transform& sum, float& total, const Transform& transform, float weight) {
    if (total <= 0) {
        sum.flags = transform.flags;
        for (int i = 0; i < 3; ++i) {
            sum.position[i] = transform.position[i] * weight;
        }
        for (int i = 0; i < 4; ++i) {
            sum.orientation[i] = transform.orientation[i] * weight;
        }
        for (int i = 0; i < 9; ++i) {
            sum.scale_shear[i] = transform.scale_shear[i] * weight;
        }
        total = weight;
        return;
    }
    const float dot =
        sum.orientation[0] * transform.orientation[0] + sum.orientation[1] * transform.orientation[1] +
        sum.orientation[2] * transform.orientation[2] + sum.orientation[3] * transform.orientation[3];
    const float side = dot < 0 ? -weight : weight;
    sum.flags |= transform.flags;
    for (int i = 0; i < 3; ++i) {
        sum.position[i] += transform.position[i] * weight;
    }
    for (int i = 0; i < 4; ++i) {
        sum.orientation[i] += transform.orientation[i] * side;
    }
    for (int i = 0; i < 9; ++i) {
        sum.scale_shear[i] += transform.scale_shear[i] * weight;
    }
    total += weight;
}

void finish(Transform& sum, float total, const Transform& rest) {
    if (!(total > 0)) {
        sum = rest;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        sum.position[i] /= total;
    }
    for (int i = 0; i < 9; ++i) {
        sum.scale_shear[i] /= total;
    }
    const float length =
        std::sqrt(sum.orientation[0] * sum.orientation[0] + sum.orientation[1] * sum.orientation[1] +
                  sum.orientation[2] * sum.orientation[2] + sum.orientation[3] * sum.orientation[3]);
    if (length > 0 && std::isfinite(length)) {
        for (int i = 0; i < 4; ++i) {
            sum.orientation[i] /= length;
        }
    } else {
        sum.orientation = rest.orientation;
    }
}

}  // namespace

ModelInstance::ModelInstance(const Model& model) : m_model(&model), m_skeleton(model.skeleton) {}

ModelInstance::~ModelInstance() = default;

void ModelInstance::setClock(float clock) {
    m_clock = clock;
    for (const auto& control : m_controls) {
        control->setClock(clock);
    }
}

Control* ModelInstance::firstControl() const {
    return m_controls.empty() ? nullptr : m_controls.front().get();
}

Control* ModelInstance::nextControl(const Control& control) const {
    if (control.m_instance != this) {
        return nullptr;
    }
    auto next = std::next(control.m_position);
    return next == m_controls.end() ? nullptr : next->get();
}

Control* ModelInstance::playAnimation(float startTime, const Animation& animation) {
    const std::optional<int> group = animation.findTrackGroupForModel(m_model->name);
    if (!group) {
        return nullptr;
    }
    auto control = std::make_unique<Control>(Control::Key(), *this, startTime, animation.duration);
    control->bindAnimation(animation, *animation.track_groups[static_cast<std::size_t>(*group)]);
    Control* made = control.get();
    m_controls.push_back(std::move(control));
    made->m_position = std::prev(m_controls.end());
    return made;
}

Control* ModelInstance::playPose(float startTime, float duration, const LocalPose& pose) {
    if (pose.boneCount() < m_skeleton->boneCount()) {
        return nullptr;
    }
    auto control = std::make_unique<Control>(Control::Key(), *this, startTime, duration);
    const std::span<const Transform> transforms = pose.transforms();
    control->bindPose(
        std::vector<Transform>(transforms.begin(), transforms.begin() + m_skeleton->boneCount()));
    Control* made = control.get();
    m_controls.push_back(std::move(control));
    made->m_position = std::prev(m_controls.end());
    return made;
}

void ModelInstance::freeControl(Control* control) {
    if (control == nullptr || control->m_instance != this) {
        return;
    }
    m_controls.erase(control->m_position);
}

void ModelInstance::sampleAnimations(int first, int count, LocalPose& result) const {
    first = std::max(0, first);
    count = std::min(count, std::min(m_skeleton->boneCount(), result.boneCount()) - first);
    sample(count, first, nullptr, result);
}

void ModelInstance::sampleAnimationsSparse(int count, std::span<const int> sparse, LocalPose& result) const {
    count = std::min({count, static_cast<int>(sparse.size()), result.boneCount()});
    sample(count, 0, sparse.data(), result);
}

void ModelInstance::sampleAnimationsAccelerated(int count, const Matrix4x4* offset, LocalPose& scratch,
                                                WorldPose& result) const {
    count = std::min({count, m_skeleton->boneCount(), scratch.boneCount(), result.boneCount()});
    if (count <= 0) {
        return;
    }
    sampleAnimations(0, count, scratch);
    buildWorldPose(*m_skeleton, 0, count, scratch, offset, result);
}

void ModelInstance::sample(int count, int first, const int* sparse, LocalPose& result) const {
    if (count <= 0) {
        return;
    }
    const std::span<Transform> sums = result.transforms();
    const std::span<float> totals = result.weights();
    const int bones = m_skeleton->boneCount();
    // Entry e holds bone e, or bone sparse[e] for a sparse sampling.
    const auto entryBone = [&](int entry) { return sparse != nullptr ? sparse[entry] : entry; };
    const int end = sparse != nullptr ? count : first + count;
    const int begin = sparse != nullptr ? 0 : first;
    for (int e = begin; e < end; ++e) {
        totals[static_cast<std::size_t>(e)] = 0;
    }
    for (const auto& control : m_controls) {
        const float weight = control->effectiveWeight();
        if (!(weight > 0)) {
            continue;
        }
        const float localClock = control->clampedLocalClock();
        const float period = control->samplingLoopPeriod();
        const TrackMask* mask = control->trackMask();
        for (int e = begin; e < end; ++e) {
            const int bone = entryBone(e);
            if (bone < 0 || bone >= bones) {
                continue;
            }
            const float boneWeight = mask != nullptr ? weight * mask->weight(bone) : weight;
            if (!(boneWeight > 0)) {
                continue;
            }
            accumulate(sums[static_cast<std::size_t>(e)], totals[static_cast<std::size_t>(e)],
                       control->sampleBone(bone, localClock, period), boneWeight);
        }
    }
    for (int e = begin; e < end; ++e) {
        const int bone = entryBone(e);
        const auto i = static_cast<std::size_t>(e);
        if (bone < 0 || bone >= bones) {
            sums[i].setIdentity();
            continue;
        }
        const Transform& rest = m_skeleton->bones[static_cast<std::size_t>(bone)].local_transform;
        if (totals[i] < 1) {
            accumulate(sums[i], totals[i], rest, 1 - totals[i]);
        }
        finish(sums[i], totals[i], rest);
    }
}

}  // namespace os::model
