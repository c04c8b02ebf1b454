#include "engine/ui/Label.h"

#include <cmath>
#include <functional>
#include <utility>

#include "engine/core/dbg/Print.h"
#include "engine/resources/Image.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Engine.h"
#include "engine/scene/RootWindow.h"
#include "engine/scene/ScriptHook.h"
#include "engine/systemfont/TextRasterizer.h"

KR_CLASS_IMPL(engine::Label, engine::Control, "engine::Label")

namespace engine {

Label::Label() = default;
Label::~Label() = default;

void Label::initialize() {
    Control::initialize();
    setReceiveInput(false);
    m_text.clear();
    m_text_scale = 1.0F;
    m_text_scale_inverse = 1.0F;
}

void Label::created() {
    Window::created();
    RootWindow* const root = getRootWindow();
    if (root == nullptr) {
        dbg::print(
            "Error! Label::created - Trying to create a Label without having a root window, resolution "
            "independent text may not function correctly");
        return;
    }
    const Engine* const engine = getEngine();
    const Vector2<int> view = engine != nullptr ? engine->getViewSize() : Vector2<int>();
    if (!(view.x > 0 && view.y > 0)) {
        dbg::print(
            "Error! Label::initialize - Trying to create a Label without the framebuffer size set on the "
            "engine, resolution independent text may not function correctly");
        return;
    }
    const float s = iPhoneDeviceInfo::instance().getFloat("display.scale").value_or(1.0F);
    const Camera* const camera = root->getCamera();
    const Vector2<float> world = camera != nullptr ? camera->getWorldSize() : Vector2<float>();
    const float d = s * (static_cast<float>(view.x) / world.x) + s * (static_cast<float>(view.y) / world.y);
    // A camera without a world size on an axis has no pixels per unit to give; text at an infinite
    // or negative scale would draw nothing sensible, so such a camera counts as none.
    if (camera == nullptr || !(d > 0.0F) || !std::isfinite(d)) {
        dbg::print(
            "Error! Label::initialize - Trying to create a Label without a window camera, resolution "
            "independent text may not function correctly");
        return;
    }
    m_text_scale = d * 0.5F;
    m_text_scale_inverse = 2.0F / d;
    render();
}

void Label::destroy() {
    if (isDestroyed()) {
        return;
    }
    releaseTexture();
    Control::destroy();
}

void Label::onEnabled() {
    setReceiveInput(false);
    callScriptSlot(getOnEnable(), this);
}

void Label::setText(const std::string& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    render();
}

void Label::setFormat(const TextFormat& format) {
    m_format = format;
    render();
}

void Label::releaseTexture() {
    const std::shared_ptr<MaterialBinding>& binding = getMaterialBinding();
    if (binding == nullptr) {
        return;
    }
    const std::shared_ptr<TextureResource> current = binding->getTexture(0);
    if (!current) {
        return;
    }
    binding->setTexture(0, nullptr);
    // The window's white texture is shared by every window: only the texture this label made is
    // the label's to unload.
    if (current == m_texture.lock() && current->getURI().isValid()) {
        Resources::instance().unload(current);
    }
    m_texture.reset();
}

void Label::render() {
    releaseTexture();
    setSize({0.0F, 0.0F});
    ++m_render_count;
    if (m_text.empty()) {
        return;
    }
    // The loader keeps the generator to draw the texture again (after a loss of the graphics
    // context), possibly after the label is gone or has moved on to another text: it holds what it
    // draws, and sizes the label only while the label lives and still shows this rendering.
    ActorLink self(this);
    const std::uint64_t rendering = m_render_count;
    std::function<void(class_base&)> generator = [self, rendering, text = m_text, format = m_format,
                                                  scale = m_text_scale,
                                                  inverse = m_text_scale_inverse](class_base& target) {
        Image* const image = Image::fast_cast(&target);
        if (image == nullptr || !rasterizeText(*image, text, format, scale)) {
            return;
        }
        auto* const label = static_cast<Label*>(self.get());
        if (label == nullptr || label->m_render_count != rendering) {
            return;
        }
        const Vector2<int>& pixels = image->getSize();
        label->setSize({static_cast<float>(pixels.x) * inverse, static_cast<float>(pixels.y) * inverse});
    };
    auto texture = casting::fast_cast<TextureResource>(Resources::instance().create(
        "image", &generator, nullptr, nullptr, LoadFlags::kBoth, TextureResource::staticClassInfo()));
    m_texture = texture;
    setTexture(0, std::move(texture));
}

}  // namespace engine
