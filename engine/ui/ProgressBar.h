#pragma once
// A control that shows a fraction from 0 to 1 as a fill growing from its left edge: the bar is the
// background sprite, the fill a plain window child that the bar makes in `created`, anchored to the
// bar's left edge, vertically centred and one unit in front. Scripts and layouts style both (the
// fill through getProgressWindow). The fill's width follows the progress only when it is set:
// resizing the bar leaves it as it was until the next setProgress.

#include "engine/ui/Control.h"

namespace engine {

class ProgressBar : public Control {
    KR_CLASS(ProgressBar, Control)

    ProgressBar();
    ~ProgressBar() override;

    // The window's, then the fill, then a full bar.
    void created() override;

    // Clamped to [0, 1] (NaN reads as 0); the fill is hidden exactly at 0 and otherwise as wide as
    // the bar's width times the progress, as high as the bar.
    void setProgress(float progress);
    [[nodiscard]] float getProgress() const { return m_progress; }
    // Null before `created`, and once the fill is gone.
    [[nodiscard]] Window* getProgressWindow() const;

private:
    ActorLink m_fill;
    float m_progress = 1.0F;
};

}  // namespace engine
