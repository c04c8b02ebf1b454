#pragma once
// A sprite object of an effect: its tracks and children as every object's, and the texture of its
// image, "texture://effect/img/" followed by the image's name, requested when the document loads.
// An image that does not load leaves the texture empty; spawning reports it.

#include <memory>

#include "engine/effects/kRXEffectSDObject.h"

namespace engine {

class TextureResource;

class kRXEffectSDSpriteObject final : public kRXEffectSDObject {
public:
    static constexpr const char* kImagePrefix = "texture://effect/img/";

    explicit kRXEffectSDSpriteObject(const kRXEffectSharedData* data) : kRXEffectSDObject(data) {}
    ~kRXEffectSDSpriteObject() override;

    void load(const serialization::protobuf::krx::EffectObject& message) override;

    [[nodiscard]] const std::shared_ptr<TextureResource>& getTexture() const { return m_texture; }

private:
    std::shared_ptr<TextureResource> m_texture;
};

}  // namespace engine
