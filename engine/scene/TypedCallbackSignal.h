#pragma once
// A signal typed by its callback signature: it holds at most one callback, and firing it calls that
// callback (nothing when it is empty). Copying a signal copies its callback.
//
// Scripts connect functions through connectScriptFunction; the signatures that scripts can serve
// define it beside the types of their arguments (the one without arguments is in
// TypedCallbackSignal.cpp).

#include <functional>
#include <utility>

#include "engine/scene/CallbackSignal.h"

namespace engine {

namespace detail {
template <class Signature, class Tag>
class CallbackSignalBase {
public:
    CallbackSignalBase() = default;
    CallbackSignalBase(const CallbackSignalBase&) = default;
    CallbackSignalBase& operator=(const CallbackSignalBase&) = default;
    CallbackSignalBase(CallbackSignalBase&&) noexcept = default;
    CallbackSignalBase& operator=(CallbackSignalBase&&) noexcept = default;
    virtual ~CallbackSignalBase() = default;

protected:
    std::function<Signature> m_callback;
};

// The report of connectScriptFunction on a signature that scripts cannot serve.
void reportNoScriptForm();
}  // namespace detail

template <class Signature>
class TypedCallbackSignal;

template <class Result, class... Args>
class TypedCallbackSignal<Result(Args...)> : public CallbackSignal,
                                             public detail::CallbackSignalBase<Result(Args...), void> {
    using Base = detail::CallbackSignalBase<Result(Args...), void>;

public:
    using Callback = std::function<Result(Args...)>;

    TypedCallbackSignal() = default;
    explicit TypedCallbackSignal(Callback callback) { connect(std::move(callback)); }

    void connect(Callback callback) { Base::m_callback = std::move(callback); }
    void disconnect() { Base::m_callback = nullptr; }
    [[nodiscard]] bool connected() const { return static_cast<bool>(Base::m_callback); }

    // The callback's result; a default result when there is no callback.
    Result operator()(Args... args) const {
        if (!Base::m_callback) {
            return Result();
        }
        return Base::m_callback(std::forward<Args>(args)...);
    }

    void connectScriptFunction(const krlb::Ref& function) override;
    [[nodiscard]] const char* getTypeName() const override { return "TypedCallbackSignal"; }
};

template <class Result, class... Args>
void TypedCallbackSignal<Result(Args...)>::connectScriptFunction(const krlb::Ref& /*function*/) {
    detail::reportNoScriptForm();
}

template <>
void TypedCallbackSignal<void()>::connectScriptFunction(const krlb::Ref& function);

}  // namespace engine
