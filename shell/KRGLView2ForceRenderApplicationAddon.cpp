/*
 * Draws and presents one whole frame before the call returns, whether or not the controller's view
 * is animating.
 */
#include "shell/KRGLView2ForceRenderApplicationAddon.h"

#include "shell/GameViewController.h"
#include "shell/KRGLView2.h"

KR_CLASS_IMPL(shell::KRGLView2ForceRenderApplicationAddon, shell::KRApplicationControllerAddon,
              "shell::KRGLView2ForceRenderApplicationAddon")

namespace shell {

void KRGLView2ForceRenderApplicationAddon::willShowViewController(GameViewController& controller) {
    controller.view().drawView();
}

}  // namespace shell
