#pragma once
// A hook for control types of a game's own: spawning hands a description of the factory's type to
// the first factory of its list that handles it, instead of a built-in builder.

namespace engine {

class ActorBase;

namespace UILayout {
struct UIDescription;
}

class UILayoutControlFactory {
public:
    virtual ~UILayoutControlFactory();

    // Makes the widget and spawns it under `parent` (never null); null when it makes none.
    [[nodiscard]] virtual ActorBase* create(const UILayout::UIDescription& description,
                                            ActorBase* parent) = 0;
    // Completes the widget once the common properties are applied; `givenParent` is the parent of the
    // spawn call, which is not the widget's owner when the description names one.
    virtual void finish(ActorBase* widget, const UILayout::UIDescription& description,
                        ActorBase* givenParent) = 0;
    // The control type it handles.
    [[nodiscard]] virtual int type() const = 0;

protected:
    UILayoutControlFactory() = default;
    UILayoutControlFactory(const UILayoutControlFactory&) = default;
    UILayoutControlFactory& operator=(const UILayoutControlFactory&) = default;
};

}  // namespace engine
