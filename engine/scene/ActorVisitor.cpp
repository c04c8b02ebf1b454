#include "engine/scene/ActorVisitor.h"

#include "engine/scene/ActorBase.h"

namespace engine {

ActorVisitor::~ActorVisitor() = default;

void ActorVisitor::postVisit(ActorBase* /*actor*/) {}

void ActorVisitor::walk(ActorBase* root) {
    if (root == nullptr) {
        return;
    }
    // A walk started from inside a visit (a visitor may be handed on) gets a stack of its own.
    std::vector<Frame> nested;
    std::vector<Frame>& stack = m_stack.empty() ? m_stack : nested;
    const std::size_t base = stack.size();
    if (visit(root)) {
        stack.push_back({root, 0});
    } else {
        postVisit(root);
    }
    while (stack.size() > base) {
        Frame& top = stack.back();
        const std::vector<std::unique_ptr<ActorBase>>& children = top.actor->getAllOwned();
        if (top.next_child >= children.size()) {
            ActorBase* const done = top.actor;
            stack.pop_back();
            postVisit(done);
            continue;
        }
        ActorBase* const child = children[top.next_child].get();
        ++top.next_child;
        if (child == nullptr) {
            continue;
        }
        // `top` may move once the stack grows.
        if (visit(child)) {
            stack.push_back({child, 0});
        } else {
            postVisit(child);
        }
    }
}

}  // namespace engine
