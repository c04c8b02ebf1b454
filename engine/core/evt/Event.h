#pragma once
// Named events.
//
// An event is a name in one process-wide registry with an ordered list of subscribers. Event objects
// (usually function-local statics returned by a getter) and subscriptions meet by name alone, so a
// unit can subscribe during static initialisation before the owner of the event exists.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace evt {

class ICallbackInfo {
public:
    virtual ~ICallbackInfo() = default;
    [[nodiscard]] virtual std::int32_t typeId() const = 0;
    [[nodiscard]] virtual const void* data() const = 0;
    [[nodiscard]] virtual std::unique_ptr<ICallbackInfo> clone() const = 0;
    [[nodiscard]] virtual bool equals(const ICallbackInfo& other) const = 0;
};

// Distinct per payload type, assigned when a unit using the type is initialised.
[[nodiscard]] std::int32_t nextPayloadTypeId();

template <class Payload>
class CallbackInfo final : public ICallbackInfo {
public:
    explicit CallbackInfo(Payload payload) : m_payload(std::move(payload)) {}

    [[nodiscard]] std::int32_t typeId() const override { return s_type_id; }
    [[nodiscard]] const void* data() const override { return &m_payload; }
    [[nodiscard]] std::unique_ptr<ICallbackInfo> clone() const override {
        return std::make_unique<CallbackInfo>(m_payload);
    }
    [[nodiscard]] bool equals(const ICallbackInfo& other) const override {
        return other.typeId() == s_type_id && *static_cast<const Payload*>(other.data()) == m_payload;
    }

private:
    Payload m_payload;
    static inline const std::int32_t s_type_id = nextPayloadTypeId();
};

class Callback {
public:
    using Invoker = void (*)(const ICallbackInfo* info, void* argument);

    // A plain function with a user data pointer. The function pointer is stored in a generic form;
    // the invoker that matches the event's argument type turns it back.
    struct PfnInfo {
        void (*fn)(void* userData, void* argument) = nullptr;
        void* userData = nullptr;
        bool operator==(const PfnInfo&) const = default;
    };

    Callback() = default;
    Callback(Invoker invoker, std::unique_ptr<ICallbackInfo> info)
        : m_invoker(invoker), m_info(std::move(info)) {}
    Callback(const Callback& other)
        : m_invoker(other.m_invoker), m_info(other.m_info ? other.m_info->clone() : nullptr) {}
    Callback(Callback&&) noexcept = default;
    Callback& operator=(const Callback& other) {
        if (this != &other) {
            m_invoker = other.m_invoker;
            m_info = other.m_info ? other.m_info->clone() : nullptr;
        }
        return *this;
    }
    Callback& operator=(Callback&&) noexcept = default;
    ~Callback() = default;

    // Same invoker, and both infos null or equal.
    [[nodiscard]] bool operator==(const Callback& other) const;

    [[nodiscard]] bool empty() const { return m_invoker == nullptr; }

    void invoke(void* argument) const {
        if (m_invoker != nullptr) {
            m_invoker(m_info.get(), argument);
        }
    }

    // A subscriber taking (user data, argument) for events whose argument type is Arg.
    template <class Arg>
    [[nodiscard]] static Callback fromFunction(void (*fn)(void* userData, Arg argument), void* userData) {
        PfnInfo info{reinterpret_cast<void (*)(void*, void*)>(fn), userData};
        return Callback(&invokePfn<Arg>, std::make_unique<CallbackInfo<PfnInfo>>(info));
    }

    template <class Arg>
    static void invokePfn(const ICallbackInfo* info, void* argument) {
        if (info == nullptr) {
            return;
        }
        // Copy the payload first: the subscriber may unsubscribe itself while it runs.
        const PfnInfo pfn = *static_cast<const PfnInfo*>(info->data());
        const auto fn = reinterpret_cast<void (*)(void*, Arg)>(pfn.fn);
        fn(pfn.userData, static_cast<Arg>(argument));
    }

private:
    Invoker m_invoker = nullptr;
    std::unique_ptr<ICallbackInfo> m_info;
};

class EventRecord {
public:
    void add(const Callback& callback);
    void remove(const Callback& callback);
    void fire(void* argument);
    void markCreated();

    [[nodiscard]] bool hasSubscribers() const;
    [[nodiscard]] std::size_t subscriberCount() const;

private:
    std::vector<Callback> m_subscribers;
    bool m_created = false;
    // While firing, removed subscribers are left as empty callbacks and dropped when firing ends, so
    // that removal does not shift the subscribers still due.
    int m_firing = 0;
    bool m_has_holes = false;
};

// The record for a name, created empty when the name is new.
[[nodiscard]] EventRecord& record(const std::string& name);

template <class Arg>
class Event {
    static_assert(std::is_pointer_v<Arg>, "event arguments are pointers");

public:
    using Function = void (*)(void* userData, Arg argument);

    Event(std::string name, std::string description)
        : m_name(std::move(name)), m_description(std::move(description)), m_record(&record(m_name)) {
        m_record->markCreated();
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void subscribe(const Callback& callback) { m_record->add(callback); }
    void unsubscribe(const Callback& callback) { m_record->remove(callback); }
    void subscribe(Function fn, void* userData = nullptr) {
        subscribe(Callback::fromFunction<Arg>(fn, userData));
    }
    void unsubscribe(Function fn, void* userData = nullptr) {
        unsubscribe(Callback::fromFunction<Arg>(fn, userData));
    }

    void fire(Arg argument) const { m_record->fire(const_cast<void*>(static_cast<const void*>(argument))); }
    void operator()(Arg argument) const { fire(argument); }

    [[nodiscard]] bool hasSubscribers() const { return m_record->hasSubscribers(); }
    [[nodiscard]] const std::string& name() const { return m_name; }
    [[nodiscard]] const std::string& description() const { return m_description; }

private:
    std::string m_name;
    std::string m_description;
    EventRecord* m_record;
};

// Subscribes a plain function to an event for the life of the process.
template <class Arg>
class StaticSubscription {
public:
    using Getter = Event<Arg>& (*)();

    StaticSubscription(Getter getter, typename Event<Arg>::Function fn, void* userData = nullptr)
        : m_getter(getter), m_callback(Callback::fromFunction<Arg>(fn, userData)) {
        m_getter().subscribe(m_callback);
    }
    StaticSubscription(const StaticSubscription&) = delete;
    StaticSubscription& operator=(const StaticSubscription&) = delete;
    ~StaticSubscription() { m_getter().unsubscribe(m_callback); }

private:
    Getter m_getter;
    Callback m_callback;
};

}  // namespace evt
