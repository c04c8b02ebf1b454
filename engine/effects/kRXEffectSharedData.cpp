/*
 * Builds the object trees of an effect document and computes the effect's duration.
 */
#include "engine/effects/kRXEffectSharedData.h"

#include <utility>

#include "engine/serialization/protobuf/krx.pb.h"

KR_CLASS_IMPL(engine::kRXEffectSharedData, engine::Resource, "engine::kRXEffectSharedData")

namespace engine {

kRXEffectSharedData::kRXEffectSharedData(ResourceLoader* loader, URI uri)
    : Resource(loader, std::move(uri)) {}

kRXEffectSharedData::~kRXEffectSharedData() = default;

float kRXEffectSharedData::getDuration() const {
    if (m_frame_rate == 0) {
        return 0.0F;
    }
    // Multiplies by the rounded frame length exactly as the tracks do; dividing count by rate
    // could round to a different end.
    return (1.0F / static_cast<float>(m_frame_rate)) * static_cast<float>(m_frame_count);
}

void kRXEffectSharedData::build(const serialization::protobuf::krx::EffectDocument& document) {
    if (!document.has_effect_model()) {
        return;
    }
    const auto& effect = document.effect_model();
    // Count and rate must be stored before the objects are made, since each object reads them
    // through this pointer while loading.
    m_frame_count = effect.frame_count();
    m_frame_rate = effect.frames_per_second();
    m_objects.clear();
    m_objects.reserve(static_cast<std::size_t>(effect.objects_size()));
    for (const auto& object : effect.objects()) {
        m_objects.push_back(kRXEffectSDObject::make(this, object));
    }
}

}  // namespace engine
