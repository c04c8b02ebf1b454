#pragma once
// Draws a frame of the view of a view controller that is about to be shown, so that the view has
// fresh content while it comes on screen. The program registers no add-on; an application that wants
// this one registers it with its application controller.

#include "shell/KRApplicationControllerAddon.h"

namespace shell {

class KRGLView2ForceRenderApplicationAddon final : public KRApplicationControllerAddon {
    KR_CLASS(KRGLView2ForceRenderApplicationAddon, KRApplicationControllerAddon)

    void willShowViewController(GameViewController& controller) override;
};

}  // namespace shell
