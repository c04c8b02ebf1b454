/*
 * Input is sent through a tree of games from the root, and the tests check which handlers run, in
 * what order and with how much time. Recording games append to a vector held by the fixture, so a
 * whole pass can be compared as one list of strings. Further tests repeat the pass with Lua
 * handlers, which record into a Lua table, and with a window that takes events before its game
 * sees them. The remaining checks cover how games register with a parent game and how a game's
 * window and scene pointers become null after destruction.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/BasicGame.h"
#include "engine/scene/Game.h"
#include "engine/scene/RootWindow.h"
#include "engine/scene/WindowGame.h"
#include "engine/scene/input/InputEventSet.h"
#include "engine/scene/input/TouchEvent.h"
#include "krlb/ClassBinder.h"
#include "tests/engine/scene/SceneFixture.h"

namespace {

using engine::Game;
using engine::input::InputEventSet;
using Notes = std::vector<std::string>;

// Notes "label dt" for every call of its handler; can empty the set or destroy itself there.
class NotingGame : public Game {
public:
    void handleInputEvents(InputEventSet& events, float dt) override {
        char text[64];
        // Rounding to four decimals keeps float error in the multiplied factors out of the string
        // comparison.
        std::snprintf(text, sizeof text, "%s %.4f", getLabel().c_str(), static_cast<double>(dt));
        notes->push_back(text);
        if (empty_the_set) {
            while (!events.empty()) {
                events.erase(events[0]);
            }
        }
        // Destruction comes last, so the label has been read and the note stored before the game
        // goes.
        if (destroy_itself) {
            destroy();
        }
    }
    Notes* notes = nullptr;
    bool empty_the_set = false;
    bool destroy_itself = false;
};

class GameTree : public kr::test::SceneFixture {
protected:
    template <class T = NotingGame>
    T* addGame(engine::ActorBase* owner, const char* label, float factor = 1.0F) {
        engine::ActorDescription description;
        description.label = label;
        description.delta_time_factor = factor;
        T* game = spawn<T>(owner, description);
        // Game types without a notes field can use this helper too, because the assignment is
        // compiled just for NotingGame and its subclasses. A NotingGame spawned any other way
        // would dereference a null notes pointer in its handler.
        if constexpr (std::is_base_of_v<NotingGame, T>) {
            game->notes = &notes;
        }
        return game;
    }

    // Routes one event through the root game, as the engine's dispatch does.
    Notes route(float dt) {
        notes.clear();
        // The set is given a pointer to this local, so the event has to outlive the routing call.
        engine::input::InputEvent event;
        InputEventSet events;
        events.insert(&event);
        root()->onInputEvents(events, dt);
        return notes;
    }

    Notes notes;
};

TEST_F(GameTree, GamesJoinTheNearestGameAboveAndMoveWithTheirOwners) {
    auto* a = addGame(root(), "a");
    auto* b = addGame(root(), "b");
    engine::ActorBase* holder = spawn<engine::ActorBase>(a);
    auto* c = addGame(holder, "c");
    EXPECT_EQ(root()->getChildGames(), (std::vector<Game*>{a, b}));
    EXPECT_EQ(a->getChildGames(), (std::vector<Game*>{c}));
    EXPECT_EQ(c->getParentGame(), a);

    holder->setOwner(b);  // the actor moves, the game beneath it stays registered with a
    // Changing the owner of c itself is what moves its registration from a to b.
    c->setOwner(b);
    EXPECT_TRUE(a->getChildGames().empty());
    EXPECT_EQ(b->getChildGames(), (std::vector<Game*>{c}));
    EXPECT_EQ(c->getParentGame(), b);

    c->setOwner(nullptr);
    EXPECT_TRUE(b->getChildGames().empty());
    EXPECT_EQ(c->getParentGame(), nullptr);
    // Rejoining puts c behind a and b in the root's list, so destroying b leaves a, c.
    c->setOwner(root());
    b->destroy();
    EXPECT_EQ(root()->getChildGames(), (std::vector<Game*>{a, c}));
}

TEST_F(GameTree, EventsGoToTheNewestChildFirstWithTheTimeScaledAtEveryLevel) {
    auto* a = addGame(root(), "a", 2.0F);
    addGame(a, "a1", 0.5F);
    addGame(a, "a2", 3.0F);
    addGame(root(), "b");
    // A parent runs before its children, and factors multiply on the way down: a gets 0.01 * 2 =
    // 0.02, then a2 gets 0.02 * 3 = 0.06 and a1 gets 0.02 * 0.5 = 0.01.
    EXPECT_EQ(route(0.01F), (Notes{"b 0.0100", "a 0.0200", "a2 0.0600", "a1 0.0100"}));
}

TEST_F(GameTree, RoutingStopsAtAnEmptySetOrADestroyedGame) {
    auto* a = addGame(root(), "a");
    addGame(a, "below a");
    auto* b = addGame(root(), "b");
    b->empty_the_set = true;
    // b is newer than a, so it empties the set first and neither a nor the game below it is
    // called.
    EXPECT_EQ(route(0.01F), (Notes{"b 0.0100"}));

    b->empty_the_set = false;
    a->destroy_itself = true;
    // b now leaves the event in place, so a is reached, but its destruction keeps the event from
    // "below a".
    EXPECT_EQ(route(0.01F), (Notes{"b 0.0100", "a 0.0100"}));
    EXPECT_EQ(route(0.01F), (Notes{"b 0.0100"}));  // a has left the tree
}

class GameScripts : public kr::test::ScriptedSceneFixture {
protected:
    void SetUp() override {
        // The base set-up has to run first, since the bindings below use L.
        kr::test::ScriptedSceneFixture::SetUp();
        krlb::ClassBinder<engine::ActorBase>(L, "ActorBase")
            .readOnly<&engine::ActorBase::getLabel>("label")
            .method<&engine::ActorBase::destroy>("destroy");
        // Game adds no members here; scripts reach label and destroy on a game through the
        // ActorBase binding.
        krlb::ClassBinder<Game>(L, "Game");
        krlb::defineClass<InputEventSet>(krlb::Scope(krlb::globals(L)), "InputEventSet")
            .method<&InputEventSet::size>("size");
        ASSERT_EQ(run("calls = {}"), "");
    }
};

TEST_F(GameScripts, TheScriptSeesTheSetAfterTheNativeHandlerAndMayStopTheRouting) {
    engine::ActorDescription named;
    named.label = "outer";
    auto* outer = spawn<Game>(root(), named);
    named.label = "inner";
    auto* inner = spawn<Game>(outer, named);
    // The global stop is still unset in the first pass, so the handler just records then.
    outer->setLua(table(R"({ onInputEvents = function(self, game, events, dt)
        calls[#calls + 1] = string.format('%s:%d:%.2f', game.label, events:size(), dt)
        if stop then game:destroy() end
    end })"));
    inner->setLua(table(R"({ onInputEvents = function(self, game, events, dt)
        calls[#calls + 1] = game.label
    end })"));
    engine::input::InputEvent event;
    InputEventSet events;
    events.insert(&event);
    outer->setDeltaTimeFactor(2.0F);
    root()->onInputEvents(events, 0.25F);
    ASSERT_EQ(run("stop = true"), "");
    root()->onInputEvents(events, 0.25F);
    // Pass one gives outer 0.25 * 2 = 0.50 and goes on to inner. In pass two outer records, then
    // destroys itself, so inner is missing.
    EXPECT_EQ(eval("return table.concat(calls, ' ')"), "outer:1:0.50 inner outer:1:0.50");
    EXPECT_TRUE(s_scriptErrors.empty());
}

// A root window that consumes every touch and notes the time it was given.
class GreedyWindow : public engine::RootWindow {
public:
    void routeInput(InputEventSet& events, float dt) override {
        seen_dt = dt;
        // The index advances just when nothing was erased, because erasing moves the next event
        // into slot i.
        for (std::size_t i = 0; i < events.size();) {
            if (engine::input::TouchEvent::fast_cast(events[i]) != nullptr) {
                events.eraseAt(i);
            } else {
                ++i;
            }
        }
    }
    // Negative until the window is first routed to, so a missed call can't pass for a real time.
    float seen_dt = -1.0F;
};

class GreedyWindowGame : public engine::WindowGame {
public:
    // The count adds up over passes and is not reset.
    void handleInputEvents(InputEventSet& events, float /*dt*/) override { seen += events.size(); }
    std::size_t seen = 0;

protected:
    std::unique_ptr<engine::RootWindow> makeRootWindow() override { return std::make_unique<GreedyWindow>(); }
};

TEST_F(GameTree, TheRootWindowRoutesFirstAndTakesWhatItHandles) {
    engine::ActorDescription description;
    description.delta_time_factor = 0.5F;
    auto* game = spawn<GreedyWindowGame>(root(), description);
    // The cast is valid because makeRootWindow in GreedyWindowGame creates a GreedyWindow.
    auto* window = static_cast<GreedyWindow*>(game->getWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getOwner(), game);
    engine::input::TouchEvent touch;
    engine::input::InputEvent other;
    InputEventSet events;
    events.insert(&touch);
    events.insert(&other);
    root()->onInputEvents(events, 0.1F);
    // The window gets time already scaled by its game's factor: 0.1 * 0.5 = 0.05.
    EXPECT_FLOAT_EQ(window->seen_dt, 0.05F);
    EXPECT_EQ(game->seen, 1U);  // only the event that is not a touch

    // Once the window is gone the game routes past it.
    window->destroy();
    root()->purgeDestroyed();
    EXPECT_EQ(game->getWindow(), nullptr);
    // The set still holds the other event from the first pass, so adding the touch again makes
    // two. With no window to take the touch, seen goes from 1 to 3.
    events.insert(&touch);
    root()->onInputEvents(events, 0.1F);
    EXPECT_EQ(game->seen, 3U);
}

TEST_F(GameTree, ABasicGameMakesItsSceneBeforeItsWindow) {
    auto* game = spawn<engine::BasicGame>(root());
    ASSERT_NE(game->getScene(), nullptr);
    ASSERT_NE(game->getWindow(), nullptr);
    // Owned actors are listed in the order they were added, so index 0 shows that the scene came
    // first.
    EXPECT_EQ(game->getOwned(0), game->getScene());
    EXPECT_EQ(game->getOwned(1), game->getWindow());
    // An exact cast succeeds just for the very type named, so the default scene is a plain
    // ActorBase and not a subclass.
    EXPECT_EQ(engine::casting::exact_cast<engine::ActorBase>(game->getScene()), game->getScene());
    game->getScene()->destroy();
    step(0.01);
    EXPECT_EQ(game->getScene(), nullptr);
}

}  // namespace
