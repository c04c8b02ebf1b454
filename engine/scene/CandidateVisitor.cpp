/*
 * Tests each actor the walk shows it, keeps links to the windows that can take touches, and tells
 * through its return value whether the walk goes on below that actor.
 */
#include "engine/scene/CandidateVisitor.h"

#include "engine/scene/Window.h"

namespace engine {

CandidateVisitor::~CandidateVisitor() = default;

bool CandidateVisitor::visit(ActorBase* actor) {
    Window* const window = Window::fast_cast(actor);
    if (window == nullptr || window->isDestroyed()) {
        return false;
    }
    if (!window->getTouches().empty() || (!window->isHidden() && window->getReceiveInput())) {
        m_candidates.emplace_back(window);
    }
    return !window->getBlocksInputToChildren();
}

void CandidateVisitor::postVisit(ActorBase* /*actor*/) {}

}  // namespace engine
