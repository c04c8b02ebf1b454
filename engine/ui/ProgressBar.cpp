#include "engine/ui/ProgressBar.h"

#include <algorithm>

KR_CLASS_IMPL(engine::ProgressBar, engine::Control, "engine::ProgressBar")

namespace engine {

ProgressBar::ProgressBar() = default;
ProgressBar::~ProgressBar() = default;

void ProgressBar::created() {
    Window::created();
    Window* const fill = ActorBase::spawn(this, std::make_unique<Window>());
    m_fill = ActorLink(fill);
    if (fill != nullptr) {
        fill->setAnchor({Anchor_L, Anchor_L, {0.0F, 0.0F, 1.0F}});
    }
    setProgress(1.0F);
}

Window* ProgressBar::getProgressWindow() const {
    return static_cast<Window*>(m_fill.get());
}

void ProgressBar::setProgress(float progress) {
    // At most 1 first, then at least 0; a NaN fails both tests and would give the fill no size.
    m_progress = progress >= 0.0F ? std::min(progress, 1.0F) : 0.0F;
    Window* const fill = getProgressWindow();
    if (fill == nullptr) {
        return;
    }
    fill->setHidden(m_progress == 0.0F);
    fill->setSize({getSize().x * m_progress, getSize().y});
}

}  // namespace engine
