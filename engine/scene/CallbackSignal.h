#pragma once
// The script face of the engine's typed signals (TypedCallbackSignal): whatever a signal's
// signature, a script can connect a function to it and ask what kind of signal it is.

namespace krlb {
class Ref;
}

namespace engine {

class CallbackSignal {
public:
    CallbackSignal() = default;
    CallbackSignal(const CallbackSignal&) = default;
    CallbackSignal& operator=(const CallbackSignal&) = default;
    CallbackSignal(CallbackSignal&&) = default;
    CallbackSignal& operator=(CallbackSignal&&) = default;
    virtual ~CallbackSignal() = default;

    // Replaces the callback by a call of the referenced script value. A value that cannot be called
    // is accepted here; the call fails when the signal fires, and the failure is reported as a
    // script error.
    virtual void connectScriptFunction(const krlb::Ref& function) = 0;
    [[nodiscard]] virtual const char* getTypeName() const = 0;
};

}  // namespace engine
