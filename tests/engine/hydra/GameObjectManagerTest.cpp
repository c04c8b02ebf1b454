/*
 * Tests how the object manager places objects in slots, tells them apart by serial, searches them
 * and takes them down again, driven through the fixture's world. A destroyed object gives up its
 * slot and fails its handles at once, but its memory stays until world.flushDestroyed(), so
 * several tests check the state on both sides of that call. Raw pointers may therefore be read
 * between destroy() and the flush, not after it. Listener components write to the shared
 * hydraLog(), which tests clear so that the entries they compare come from the step under test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/GameObjectManager.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {
namespace {

using engine::hydra::GameObject;
using engine::hydra::GameObjectHandle;
using engine::hydra::GameObjectManager;

class GameObjectManagerTest : public HydraTest {
protected:
    // Dereferences the manager unchecked. The last test still calls this after world.destroy(), so
    // the manager has to outlive that call.
    GameObjectManager& manager() { return *world.getGameObjectManager(); }

    std::vector<std::string> labels(const std::vector<GameObject*>& objects) {
        std::vector<std::string> out;
        for (const GameObject* object : objects) {
            out.push_back(object->getLabel());
        }
        return out;
    }
};

TEST_F(GameObjectManagerTest, ReusesTheLowestFreeSlotWithANewSerial) {
    std::vector<GameObjectHandle> handles;
    for (int i = 0; i < 10; ++i) {
        handles.push_back(world.createGameObject());
        // Slots count from 0 and serials from 1, so in a fresh world slot i holds serial i + 1
        // until some slot is reused.
        EXPECT_EQ(handles.back().slot(), i);
        EXPECT_EQ(handles.back().serial(), i + 1);
    }
    const GameObjectHandle third = handles[3];
    // The handle stands for slot 3 with serial 4. The slot must come free without waiting for a
    // flush, so 3 is the lowest free slot and 9 objects are live straight away.
    third.get()->destroy();
    EXPECT_FALSE(third);
    EXPECT_EQ(manager().getLowestFreeSlot(), 3);
    EXPECT_EQ(manager().getLiveCount(), 9);

    const GameObjectHandle reused = world.createGameObject();
    EXPECT_EQ(reused.slot(), 3);
    // Serials run on from the ten already given out instead of going back to 4; that difference is
    // what tells an old handle to slot 3 from a new one.
    EXPECT_EQ(reused.serial(), 11);
    EXPECT_FALSE(third) << "the old handle names the old serial";
    // getUnchecked() goes by the slot and ignores the serial, so the stale handle reaches the
    // slot's new occupant.
    EXPECT_EQ(third.getUnchecked(), reused.get());
    EXPECT_EQ(manager().getLowestFreeSlot(), 10);

    // The old object is freed while its former slot already belongs to another. The flush must
    // leave that slot alone, or the reused handle would turn false.
    world.flushDestroyed();
    EXPECT_FALSE(third);
    EXPECT_TRUE(reused);
    EXPECT_EQ(manager().getCreatedCount(), 11);
}

TEST_F(GameObjectManagerTest, HighestUsedSlotFallsToTheLastOccupiedOne) {
    std::vector<GameObject*> objects;
    for (int i = 0; i < 5; ++i) {
        objects.push_back(make());
    }
    // Destroying from the top moves the highest used slot down one at a time: 4, then 3, then 2.
    objects[4]->destroy();
    objects[3]->destroy();
    EXPECT_EQ(manager().getHighestUsedSlot(), 2);
    // Slots 0 and 1 are emptied first and do not move the mark. When slot 2 goes, the search
    // downwards has to pass both gaps and end at -1, the value for an empty table.
    objects[0]->destroy();
    objects[1]->destroy();
    objects[2]->destroy();
    EXPECT_EQ(manager().getHighestUsedSlot(), -1);
    EXPECT_EQ(manager().getLowestFreeSlot(), 0);
    world.flushDestroyed();
    EXPECT_EQ(manager().getAwaitingDeletionCount(), 0U);
}

TEST_F(GameObjectManagerTest, The257thObjectGrowsTheSlotTable) {
    EXPECT_EQ(manager().getSlotTableSize(), 256U);
    std::vector<GameObjectHandle> handles;
    // Fills the table exactly. Growth waits for the object that finds no room: with 256 objects
    // the lowest free slot is 256, one past the end, and the table still has 256 entries.
    for (int i = 0; i < 256; ++i) {
        handles.push_back(world.createGameObject());
    }
    EXPECT_EQ(manager().getSlotTableSize(), 256U);
    EXPECT_EQ(manager().getLowestFreeSlot(), 256);
    handles.push_back(world.createGameObject());
    EXPECT_EQ(manager().getSlotTableSize(), 512U);
    EXPECT_EQ(handles.back().slot(), 256);
    // Handles made before the growth must still resolve, so every object has to keep its slot and
    // serial in the larger table.
    for (const GameObjectHandle& handle : handles) {
        EXPECT_TRUE(handle);
    }
}

TEST_F(GameObjectManagerTest, DestroyingAnObjectDestroysItsSubtreeAndFreesItInOneFlush) {
    GameObject* parent = make("parent");
    GameObject* child = parent->spawn().get();
    GameObject* grandchild = child->spawn().get();
    add(grandchild, "g");
    // Taken before the destruction, since these handles have to turn false through the parent's
    // destroy() alone.
    const GameObjectHandle childHandle(child);
    const GameObjectHandle grandchildHandle(grandchild);

    parent->destroy();
    EXPECT_TRUE(child->isDestroyed());
    EXPECT_TRUE(grandchild->isDestroyed());
    EXPECT_FALSE(childHandle);
    EXPECT_FALSE(grandchildHandle);
    EXPECT_EQ(hydraLog().back(), "g:detached");
    // Parent, child and grandchild all wait for the same flush, although destroy() was called on
    // the parent alone.
    EXPECT_EQ(manager().getAwaitingDeletionCount(), 3U);
    EXPECT_EQ(system->live, 1) << "components are freed at the flush, not before";

    world.flushDestroyed();
    EXPECT_EQ(manager().getAwaitingDeletionCount(), 0U);
    EXPECT_EQ(manager().getLiveCount(), 0);
    EXPECT_EQ(system->live, 0);
}

TEST_F(GameObjectManagerTest, AChildDestroyedAloneLeavesItsParentsListAtTheFlush) {
    GameObject* parent = make("parent");
    GameObject* a = parent->spawn().get();
    GameObject* b = parent->spawn().get();
    GameObject* c = parent->spawn().get();
    a->setLabel("a");
    b->setLabel("b");
    c->setLabel("c");

    b->destroy();
    EXPECT_EQ(parent->getChildCount(), 3U) << "still listed until the flush";
    std::vector<std::string> iterated;
    // Iterating children() passes over the destroyed b, while getChildCount() still counts its
    // entry. Code that mixes the count with iteration before a flush will see 3 against 2.
    for (const GameObjectHandle& child : parent->children()) {
        iterated.push_back(child.get()->getLabel());
    }
    EXPECT_EQ(iterated, (std::vector<std::string>{"a", "c"}));

    world.flushDestroyed();
    ASSERT_EQ(parent->getChildCount(), 2U);
    // Removing the middle entry closes the gap and keeps the order, so c moves from index 2 to
    // index 1.
    EXPECT_EQ(parent->getChild(0), a);
    EXPECT_EQ(parent->getChild(1), c);
}

TEST_F(GameObjectManagerTest, ChildListsGrowPastTheirInlineRoomInOrder) {
    GameObject* parent = make("parent");
    std::vector<GameObject*> children;
    for (int i = 0; i < 20; ++i) {
        children.push_back(parent->spawn().get());
        children.back()->setLabel(std::to_string(i));
    }
    ASSERT_EQ(parent->getChildCount(), 20U);
    for (std::uint32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(parent->getChild(i), children[i]);
        EXPECT_EQ(children[i]->getDepth(), 1);
    }
    // Moving one away keeps the order of the rest.
    EXPECT_TRUE(children[5]->setOwner({}));
    EXPECT_EQ(parent->getChildCount(), 19U);
    // With child 5 gone the later ones shift down by one, so index 5 now holds what was child 6.
    EXPECT_EQ(parent->getChild(5), children[6]);
    EXPECT_EQ(children[5]->getDepth(), 0);
    // Freeing a parent with a grown list returns that list to the pool (ASan sees a leak otherwise
    // only at the pool's end, so check that the flush runs clean).
    parent->destroy();
    world.flushDestroyed();
    // The parent and its 19 remaining children are gone; the survivor is child 5, which became a
    // root before the destruction.
    EXPECT_EQ(manager().getLiveCount(), 1);
}

TEST_F(GameObjectManagerTest, SearchesByLabelIdAndPattern) {
    GameObject* first = make("enemy_1");
    make("coin");
    GameObject* second = make("enemy_22");
    GameObject* child = first->spawn().get();
    child->setLabel("enemy_x");

    EXPECT_EQ(world.findGameObjectByLabel("coin").get()->getLabel(), "coin");
    // An empty label is no wildcard and finds nothing; "enemy" finds nothing either, because the
    // whole label has to match and not just its start.
    EXPECT_FALSE(world.findGameObjectByLabel(""));
    EXPECT_FALSE(world.findGameObjectByLabel("enemy"));
    EXPECT_EQ(world.findGameObjectById(second->getSerial()).get(), second);
    EXPECT_FALSE(world.findGameObjectById(99));

    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    };
    // A pattern must cover the whole label: "enemy_." takes enemy_1 and enemy_x but not enemy_22.
    // Results come in order of creation, not in the order of the alternatives, so "coin|enemy_1"
    // lists enemy_1 first. The malformed "enemy_(" gives an empty result and still returns true.
    const Case cases[] = {
        {"enemy_\\d+", {"enemy_1", "enemy_22"}},
        {"enemy_.", {"enemy_1", "enemy_x"}},
        {"coin|enemy_1", {"enemy_1", "coin"}},
        {"", {}},
        {"enemy_(", {}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        // Starts with one empty handle to show that the search replaces the contents. If it
        // appended, the loop below would dereference that empty handle.
        std::vector<GameObjectHandle> found{GameObjectHandle()};
        EXPECT_TRUE(world.findAllGameObjectsByLabelRegex(c.pattern, found));
        std::vector<std::string> got;
        for (const GameObjectHandle& handle : found) {
            got.push_back(handle.get()->getLabel());
        }
        EXPECT_EQ(got, c.expected) << c.pattern;
    }

    // enemy_x is missing from the roots because it has an owner.
    std::vector<GameObject*> roots;
    manager().collectRoots(roots);
    EXPECT_EQ(labels(roots), (std::vector<std::string>{"enemy_1", "coin", "enemy_22"}));
}

TEST_F(GameObjectManagerTest, DescendantOrders) {
    GameObject* parent = make("P");
    GameObject* a = parent->spawn().get();
    GameObject* b = parent->spawn().get();
    GameObject* a1 = a->spawn().get();
    GameObject* gone = a->spawn().get();
    GameObject* b1 = b->spawn().get();
    a->setLabel("A");
    b->setLabel("B");
    a1->setLabel("A1");
    b1->setLabel("B1");
    // Destroyed but not flushed, so it is still in memory; both orders below must leave it out.
    gone->destroy();

    std::vector<GameObject*> out;
    manager().collectDescendants(parent, out, GameObject::kDepthFirst);
    EXPECT_EQ(labels(out), (std::vector<std::string>{"A", "A1", "B", "B1"}));
    out.clear();
    manager().collectDescendants(parent, out, GameObject::kBreadthFirst);
    EXPECT_EQ(labels(out), (std::vector<std::string>{"A", "B", "A1", "B1"}));
    // With 7 as the order nothing is collected, and the entry put in beforehand stays, so the size
    // remains 1.
    out.assign(1, parent);
    manager().collectDescendants(parent, out, 7);
    EXPECT_EQ(out.size(), 1U);
}

// Each child's whole subtree goes before the next child. What detached handlers do meanwhile is
// taken as it comes: a later sibling moved away lives on, and an object they destroy goes with its
// subtree at once.
TEST_F(GameObjectManagerTest, DestructionWalksTheSubtreeInTreeOrder) {
    struct Built {
        GameObject* root;
        GameObject* c;
        GameObject* other;
    };
    // Builds root with children a, b and c, where a holds a1 and a2, a2 holds a2x, and c holds c1;
    // "other" is a separate root. Every object gets a listener of the same name. The log is
    // cleared last to drop the entries from building, and the two listeners that later cases hook
    // are handed back through the parameters.
    const auto build = [this](Listener*& a1, Listener*& a2x) {
        GameObject* const root = make("root");
        GameObject* const a = root->spawn().get();
        GameObject* const a1Object = a->spawn().get();
        GameObject* const a2 = a->spawn().get();
        GameObject* const b = root->spawn().get();
        GameObject* const c = root->spawn().get();
        GameObject* const other = make("other");
        add(root, "root");
        add(a, "a");
        a1 = add(a1Object, "a1");
        add(a2, "a2");
        a2x = add(a2->spawn().get(), "a2x");
        add(b, "b");
        add(c, "c");
        add(c->spawn().get(), "c1");
        add(other, "other");
        hydraLog().clear();
        return Built{root, c, other};
    };

    Listener* a1 = nullptr;
    Listener* a2x = nullptr;
    Built plain = build(a1, a2x);
    plain.root->destroy();
    EXPECT_EQ(joined(hydraLog()),
              "root:detached a:detached a1:detached a2:detached a2x:detached b:detached c:detached "
              "c1:detached");
    EXPECT_FALSE(plain.other->isDestroyed());
    // Not part of root's tree, so it needs its own destruction before the next build; otherwise
    // the live count at the end would not be 0.
    plain.other->destroy();
    world.flushDestroyed();

    Built changed = build(a1, a2x);
    // Runs in the middle of the walk, before b and c are reached. Moving c to another owner takes
    // it and c1 out of the subtree, so the walk ends after b. The captured struct is a local that
    // outlives the destroy() call.
    a1->onDetached = [&changed](Listener& /*self*/) {
        (void)changed.c->setOwner(GameObjectHandle(changed.other));
    };
    changed.root->destroy();
    EXPECT_EQ(joined(hydraLog()), "root:detached a:detached a1:detached a2:detached a2x:detached b:detached");
    EXPECT_FALSE(changed.c->isDestroyed()) << "moved away before the walk reached it";
    EXPECT_EQ(changed.c->getOwnerPointer(), changed.other);
    changed.other->destroy();
    world.flushDestroyed();

    Built nested = build(a1, a2x);
    a1->onDetached = [&nested](Listener& /*self*/) {
        (void)nested.c->setOwner(GameObjectHandle(nested.other));
    };
    // By now a1's handler has put c under "other". Destroying "other" inside a2x's handler
    // therefore logs other, c and c1 at once, ahead of b, which the outer walk has yet to reach.
    a2x->onDetached = [&nested](Listener& /*self*/) { nested.other->destroy(); };
    nested.root->destroy();
    EXPECT_EQ(joined(hydraLog()),
              "root:detached a:detached a1:detached a2:detached a2x:detached other:detached c:detached "
              "c1:detached b:detached");
    world.flushDestroyed();
    EXPECT_EQ(manager().getLiveCount(), 0);
    EXPECT_EQ(system->live, 0);
}

// A chain of objects far deeper than any recursion could go on the native stack (under ASan a
// recursive destruction overflowed it at 50,000 levels): messages reach its bottom, the depths follow
// a move of its top, and it is destroyed and freed whole.
TEST_F(GameObjectManagerTest, AChainOfAnyDepthIsWalkedWithoutRecursion) {
    // top has depth 0 and each spawn adds one level, so bottom ends at depth 200000 and the chain
    // holds kDepth + 1 objects.
    constexpr int kDepth = 200000;
    GameObject* const top = make("top");
    GameObject* bottom = top;
    for (int i = 0; i < kDepth; ++i) {
        bottom = bottom->spawn().get();
    }
    ASSERT_NE(bottom, nullptr);
    bottom->setLabel("bottom");
    add(bottom, "bottom");
    EXPECT_EQ(bottom->getDepth(), kDepth);

    hydraLog().clear();
    Ping ping;
    // The single listener sits at the bottom, so each order must pass every level to produce its
    // one entry.
    EXPECT_TRUE(top->sendMessage(&ping, GameObject::kDepthFirst));
    EXPECT_TRUE(top->sendMessage(&ping, GameObject::kBreadthFirst));
    EXPECT_EQ(hydraLog(), (Log{"bottom:ping", "bottom:ping"}));
    std::vector<GameObject*> descendants;
    top->getDescendants(descendants);
    EXPECT_EQ(descendants.size(), static_cast<std::size_t>(kDepth));
    EXPECT_EQ(manager().findByLabel("bottom").get(), bottom);

    GameObject* const base = make("base");
    // The new owner adds one level above the chain, and the stored depth has to change all the way
    // down to the bottom.
    ASSERT_TRUE(top->setOwner(GameObjectHandle(base)));
    EXPECT_EQ(bottom->getDepth(), kDepth + 1);

    hydraLog().clear();
    base->destroy();
    EXPECT_EQ(hydraLog(), (Log{"bottom:detached"}));
    EXPECT_EQ(manager().getLiveCount(), 0);
    // The chain's kDepth + 1 objects plus base.
    EXPECT_EQ(manager().getAwaitingDeletionCount(), static_cast<std::size_t>(kDepth + 2));
    world.flushDestroyed();
    EXPECT_EQ(manager().getAwaitingDeletionCount(), 0U);
    EXPECT_EQ(system->live, 0);
}

TEST_F(GameObjectManagerTest, DestroyingTheWorldLeavesNoObjectAndMakesNoMore) {
    GameObject* root = make("root");
    add(root->spawn().get(), "c");
    const GameObjectHandle handle(root);
    world.destroy();
    EXPECT_FALSE(handle);
    EXPECT_EQ(manager().getLiveCount(), 0);
    EXPECT_EQ(hydraLog().back(), "c:detached");

    // The capture has to exist before the refused call to catch its warning. Creation in a
    // destroyed world gives back an empty handle.
    dbg::PrintCapture capture;
    EXPECT_FALSE(world.createGameObject());
    EXPECT_TRUE(capture.contains(
        "GameObjectManager::create - WARNING - the world is being destroyed; no object made"));
}

}  // namespace
}  // namespace kr::test
