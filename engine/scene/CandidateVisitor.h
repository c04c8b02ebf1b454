#pragma once
// The walk that finds the windows a root window hands its touches to: windows only, never below an
// actor that is not a window or below a window that blocks input to its children. A window is a
// candidate when it is not destroyed and either holds touches (so a window hidden or deaf while a
// finger is on it still sees that touch end) or is shown and receives input.

#include <vector>

#include "engine/scene/ActorBase.h"
#include "engine/scene/ActorVisitor.h"

namespace engine {

class CandidateVisitor : public ActorVisitor {
public:
    // Appends the candidates to `candidates`, in the order of the walk.
    explicit CandidateVisitor(std::vector<ActorLink>& candidates) : m_candidates(candidates) {}
    ~CandidateVisitor() override;

    [[nodiscard]] bool visit(ActorBase* actor) override;
    void postVisit(ActorBase* actor) override;

private:
    std::vector<ActorLink>& m_candidates;
};

}  // namespace engine
