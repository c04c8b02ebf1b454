#pragma once
// The bridge from an asynchronous platform service's results to calls of script functions.
//
// A script's request returns a handle at once (owned by the script); the service delivers its result
// (an int code and a payload) later, on the main thread, through its result pump, and the adaptor then
// calls the function that came with the request with (handle, code, response), the response a new
// object holding a copy of the payload, owned by the script. Cancelling the handle, or the collection
// of the script's value of it, only detaches the function: the service's work runs to its end and its
// result is dropped.
//
// One adaptor per service (per instantiation), living from its first request until process exit.
// Everything here runs on the main thread and takes no lock.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <lua.hpp>

#include "engine/core/LifeTracked.h"
#include "krlb/Krlb.h"

namespace platform::bindings {

// The payload of one result, as scripts hold it: the script class of `Response` reads it.
template <class Response, class Variant>
struct ResponseValue {
    Variant value;
};

template <class Response, class Variant>
class LuaCallbackAdaptor {
public:
    using Result = std::pair<int, Variant>;
    using ServiceCallback = std::function<void(unsigned, const Result&)>;
    using ResponseObject = ResponseValue<Response, Variant>;

    class CallbackHandle : public engine::LifeTracked {
    public:
        // Enters the handle under `id` (replacing an entry of the same id); an id of 0, which no
        // result ever carries, is not entered.
        CallbackHandle(unsigned id, krlb::Function function) : m_id(id), m_function(std::move(function)) {
            if (m_id != 0) {
                instance().m_handles[m_id] = this;
            }
        }
        CallbackHandle(const CallbackHandle&) = delete;
        CallbackHandle& operator=(const CallbackHandle&) = delete;
        ~CallbackHandle() { cancel(); }

        // The request's id; 0 after cancel and when the service did not register the request. A
        // completed request keeps its id.
        [[nodiscard]] unsigned getHandle() const { return m_id; }

        // Detaches the function from the request; a second call does nothing.
        void cancel() {
            if (m_id == 0) {
                return;
            }
            auto& handles = instance().m_handles;
            const auto entry = handles.find(m_id);
            if (entry != handles.end() && entry->second == this) {
                handles.erase(entry);
            }
            m_id = 0;
            m_function = krlb::Function();
        }

    private:
        friend class LuaCallbackAdaptor;
        unsigned m_id;
        krlb::Function m_function;
    };

    [[nodiscard]] static LuaCallbackAdaptor& instance() {
        static LuaCallbackAdaptor adaptor;
        return adaptor;
    }

    // The callback a service request takes: delivers to this adaptor.
    [[nodiscard]] static ServiceCallback completion() {
        return [](unsigned id, const Result& result) { instance().callback(id, result); };
    }

    // Runs `request` (which takes the service callback and returns the request id) and gives the
    // script's handle of it, with `function` as the callback.
    template <class Request>
    [[nodiscard]] static std::unique_ptr<CallbackHandle> request(krlb::Function function, Request&& request) {
        const unsigned id = std::forward<Request>(request)(completion());
        return std::make_unique<CallbackHandle>(id, std::move(function));
    }

    // The service's result for request `id`: calls the handle's function, when the request still has
    // a live handle. A script error is reported through the binding library's error report and never
    // propagates.
    void callback(unsigned id, const Result& result) {
        const auto entry = m_handles.find(id);
        if (entry == m_handles.end()) {
            return;
        }
        CallbackHandle* const handle = entry->second;
        // A copy, so that the call survives the handle's end during it.
        const krlb::Function function = handle->m_function;
        if (lua_State* const L = function.state()) {
            function.push(L);
            krlb::push(L, handle);
            lua_pushnumber(L, static_cast<lua_Number>(static_cast<float>(result.first)));
            krlb::push(L, std::make_unique<ResponseObject>(ResponseObject{result.second}));
            (void)function.invoke(3);
        } else {
            krlb::scriptErrorCallback(
                "attempt to call a nil value (the request was made without a callback)");
        }
        const auto after = m_handles.find(id);
        if (after != m_handles.end()) {
            m_handles.erase(after);
        }
    }

    [[nodiscard]] std::size_t liveHandles() const { return m_handles.size(); }

private:
    LuaCallbackAdaptor() = default;

    std::map<unsigned, CallbackHandle*> m_handles;
};

// Binds the handle class (getHandle, cancel) and the response class of one service under their
// script names; the service's binder adds the response's accessors to the returned scope.
template <class Response, class Variant>
krlb::ClassScope<ResponseValue<Response, Variant>> bindRequestClasses(lua_State* L, const char* handleClass,
                                                                      const char* responseClass) {
    using Adaptor = LuaCallbackAdaptor<Response, Variant>;
    using Handle = typename Adaptor::CallbackHandle;
    const krlb::Scope globals(krlb::globals(L));
    krlb::defineClass<Handle>(globals, handleClass)
        .template method<&Handle::getHandle>("getHandle")
        .template method<&Handle::cancel>("cancel");
    return krlb::defineClass<ResponseValue<Response, Variant>>(globals, responseClass);
}

// Fills the global table `name` (made when the global is no table, reused otherwise) with the named
// numbers, in order; each name carries the table's prefix ("TwitterResponseCode_Success").
void bindEnumTable(lua_State* L, const char* name,
                   std::initializer_list<std::pair<const char*, int>> entries);

}  // namespace platform::bindings
