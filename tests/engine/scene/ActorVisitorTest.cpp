#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/ActorBase.h"
#include "engine/scene/ActorVisitor.h"

namespace {

using engine::ActorBase;

ActorBase* addChild(ActorBase* owner, const char* label) {
    auto child = std::make_unique<ActorBase>();
    ActorBase* const raw = child.get();
    raw->setLabel(label);
    raw->setOwner(owner);
    (void)child.release();
    return raw;
}

class Tracing final : public engine::ActorVisitor {
public:
    [[nodiscard]] bool visit(ActorBase* actor) override {
        trace.push_back("+" + actor->getLabel());
        if (actor->getLabel() == "grow") {
            (void)addChild(actor, "grown");
        }
        return actor->getLabel() != "skip";
    }
    void postVisit(ActorBase* actor) override { trace.push_back("-" + actor->getLabel()); }
    std::vector<std::string> trace;
};

// An actor, then its children in list order (not below one whose visit says no), then its post-visit;
// a child appended during the walk is visited too.
TEST(ActorVisitor, VisitsDepthFirstInListOrderWithPostVisits) {
    ActorBase root;
    root.setLabel("root");
    ActorBase* const a = addChild(&root, "a");
    (void)addChild(a, "a1");
    ActorBase* const skip = addChild(&root, "skip");
    (void)addChild(skip, "hidden");
    (void)addChild(&root, "grow");
    Tracing tracing;
    tracing.walk(&root);
    EXPECT_EQ(tracing.trace, (std::vector<std::string>{"+root", "+a", "+a1", "-a1", "-a", "+skip", "-skip",
                                                       "+grow", "+grown", "-grown", "-grow", "-root"}));
    tracing.trace.clear();
    tracing.walk(nullptr);
    EXPECT_TRUE(tracing.trace.empty());
}

TEST(ActorVisitor, WalksALongChain) {
    ActorBase root;
    ActorBase* tip = &root;
    constexpr int kDepth = 3000;
    for (int i = 0; i < kDepth; ++i) {
        tip = addChild(tip, "");
    }
    class Counting final : public engine::ActorVisitor {
    public:
        [[nodiscard]] bool visit(ActorBase* /*actor*/) override {
            ++visits;
            return true;
        }
        int visits = 0;
    } counting;
    counting.walk(&root);
    EXPECT_EQ(counting.visits, kDepth + 1);
    // Taken apart from the tip so that no destructor goes down the whole chain.
    while (tip != &root) {
        ActorBase* const owner = tip->getOwner();
        tip->setOwner(nullptr);
        delete tip;
        tip = owner;
    }
}

}  // namespace
