#include "engine/hydra/ColorTween.h"

#include <algorithm>

#include "engine/hydra/GameObject.h"
#include "engine/hydra/RenderComponent.h"

namespace engine::hydra::detail {

namespace {

float unit(float v) {
    return std::clamp(v, 0.0F, 1.0F);
}

Color<float> unit(const Color<float>& c) {
    return {unit(c.r), unit(c.g), unit(c.b), unit(c.a)};
}

RenderComponent* renderOf(const GameObject* object) {
    return object == nullptr ? nullptr : object->getRenderComponent();
}

}  // namespace

void ColorTween::begin(const GameObject* object) {
    if (const RenderComponent* const render = renderOf(object)) {
        start = render->getColor();
        last = start;
    }
}

void ColorTween::beginOffset(const GameObject* object, const ColorOffset<float>& offset) {
    if (const RenderComponent* const render = renderOf(object)) {
        start = render->getColor();
        end = unit(
            Color<float>{start.r + offset.r, start.g + offset.g, start.b + offset.b, start.a + offset.a});
        last = start;
    }
}

void ColorTween::step(const GameObject* object, const Color<float>& value) {
    RenderComponent* const render = renderOf(object);
    if (render == nullptr) {
        return;
    }
    const Color<float> v = unit(value);
    const Color<float>& c = render->getColor();
    render->setColor(unit(Color<float>{c.r + (v.r - last.r), c.g + (v.g - last.g), c.b + (v.b - last.b),
                                       c.a + (v.a - last.a)}));
    last = v;
}

}  // namespace engine::hydra::detail
