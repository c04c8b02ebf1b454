#pragma once
// A visitor over an actor tree: `walk` visits an actor, then (when the visit says so) its children in
// the order of its child list, then calls `postVisit` on it. The walk keeps a stack of its own, so a
// tree of any depth is safe, and it reads the child lists afresh at every step: a visit that adds or
// moves children does not invalidate it (a child appended under an actor being walked is visited).

#include <cstddef>
#include <vector>

namespace engine {

class ActorBase;

class ActorVisitor {
public:
    ActorVisitor() = default;
    ActorVisitor(const ActorVisitor&) = delete;
    ActorVisitor& operator=(const ActorVisitor&) = delete;
    virtual ~ActorVisitor();

    // Whether the children of `actor` are to be visited.
    [[nodiscard]] virtual bool visit(ActorBase* actor) = 0;
    virtual void postVisit(ActorBase* actor);

    // Walks the tree below and including `root`; a null root visits nothing. The stack the walk
    // needs is kept from one walk to the next.
    void walk(ActorBase* root);

private:
    struct Frame {
        ActorBase* actor;
        std::size_t next_child;
    };
    std::vector<Frame> m_stack;
};

}  // namespace engine
