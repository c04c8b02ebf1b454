#pragma once
// A behaviour that hands an object's animation messages to a script table: Started, WillStop,
// Stopped and Event call the table's "onAnimationStarted", "onAnimationWillStop",
// "onAnimationStopped" and "onAnimationEvent" with (table, message), the function looked up when the
// message comes; Cancelled reaches no script. The message is the engine's, valid only during the call
// and not to be changed. A missing function is skipped; script errors are reported and the message
// goes on to the object's other handlers. The table comes from LuaTableInitialData at attach, which
// also calls its "attached" with (table, behaviour). The world's default component system makes it
// (the skeleton system registers it there), any number per object; game components derive from it and
// override the entry points.

#include <vector>

#include "engine/hydra/Behavior.h"
#include "krlb/Ref.h"

namespace engine::hydra {

class Message;
class SkeletonComponent_onAnimationEvent;
class SkeletonComponent_onAnimationStarted;
class SkeletonComponent_onAnimationStopped;
class SkeletonComponent_onAnimationWillStop;
struct MessageHandlerEntry;

class SkeletonLuaBehavior : public Behavior {
    KR_CLASS(SkeletonLuaBehavior, Behavior)

    SkeletonLuaBehavior() = default;
    ~SkeletonLuaBehavior() override = default;

    // The four messages to their entry points, never stopping the dispatch.
    static void registerMessageHandlers(std::vector<MessageHandlerEntry>& out);

    void attached(const class_base* initialData) override;

    virtual void onAnimationStarted(const SkeletonComponent_onAnimationStarted& message);
    virtual void onAnimationWillStop(const SkeletonComponent_onAnimationWillStop& message);
    virtual void onAnimationStopped(const SkeletonComponent_onAnimationStopped& message);
    virtual void onAnimationEvent(const SkeletonComponent_onAnimationEvent& message);

    [[nodiscard]] const krlb::Ref& getLua() const { return m_table; }
    void setLua(krlb::Ref table) { m_table = std::move(table); }

private:
    void forward(const char* name, const Message& message) const;

    krlb::Ref m_table;
};

}  // namespace engine::hydra
