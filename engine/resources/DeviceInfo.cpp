/*
 * Keeps a table of values of mixed types and reads them back by exact type, for C++ callers and
 * for Lua. Construction writes defaults first and then fires the install event, whose subscribers
 * add to or replace them. Some entries are getters that read other entries of the same table at
 * the time of the call, so they reflect writes made after construction.
 */
#include "engine/resources/DeviceInfo.h"

#include "engine/core/BuildVersion.h"
#include "engine/files/ArchonBuildConfiguration.h"
#include "krlb/Ref.h"
#include "krlb/Stack.h"

namespace engine {

namespace {

constexpr std::size_t kInitialCapacity = 100;

void installBuildVersion(void* /*userData*/, DeviceInfo::PropertyTable* table) {
    BuildVersion::install(*table);
}

void installArchonBuildConfiguration(void* /*userData*/, DeviceInfo::PropertyTable* table) {
    ArchonBuildConfiguration::defaults().install(*table);
}

const evt::StaticSubscription<DeviceInfo::PropertyTable*> g_build_version(&DeviceInfo::getOnInstallInfoEvent,
                                                                          &installBuildVersion);
const evt::StaticSubscription<DeviceInfo::PropertyTable*> g_archon_build_configuration(
    &DeviceInfo::getOnInstallInfoEvent, &installArchonBuildConfiguration);

// Each pushes the value when it holds a `T` (or a getter of one); false, with nothing pushed, otherwise.
template <class T>
bool pushStored(lua_State* L, const std::any& value) {
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, which lets
    // query try one type after another.
    const T* stored = std::any_cast<T>(&value);
    if (stored != nullptr) {
        krlb::Stack<T>::push(L, *stored);
    }
    return stored != nullptr;
}

template <class T>
bool pushComputed(lua_State* L, const std::any& value) {
    const auto* getter = std::any_cast<DeviceInfo::Getter<T>>(&value);
    // Calling an empty std::function would throw, so an empty getter counts as no match.
    if (getter == nullptr || !*getter) {
        return false;
    }
    krlb::Stack<T>::push(L, (*getter)());
    return true;
}

}  // namespace

std::size_t DeviceInfo::PropertyTable::KeyHash::operator()(std::string_view key) const {
    std::size_t h = 0;
    for (const char c : key) {
        // For "ab" this gives 5 * 97 + 98 = 583, and for "ba" 587, so order matters. The cast
        // makes bytes above 127 hash alike whether char is signed or not, and overflow wraps
        // harmlessly in the unsigned type.
        h = 5 * h + static_cast<unsigned char>(c);
    }
    return h;
}

DeviceInfo::PropertyTable::PropertyTable() {
    m_entries.reserve(kInitialCapacity);
}

std::any& DeviceInfo::PropertyTable::operator[](std::string_view key) {
    // Looking up first avoids building a std::string for a key that is already there. A missing
    // key is inserted even if the caller merely reads, so use find to test for presence.
    const auto found = m_entries.find(key);
    if (found != m_entries.end()) {
        return found->second;
    }
    return m_entries.emplace(std::string(key), std::any()).first->second;
}

const std::any* DeviceInfo::PropertyTable::find(std::string_view key) const {
    const auto found = m_entries.find(key);
    // The pointer stays valid while other keys are added, until this entry is erased or the table
    // cleared.
    return found != m_entries.end() ? &found->second : nullptr;
}

bool DeviceInfo::PropertyTable::erase(std::string_view key) {
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        return false;
    }
    m_entries.erase(found);
    return true;
}

DeviceInfo::DeviceInfo() {
    m_properties["application.name"] = std::string("<unknown application>");
    m_properties["application.version"] = std::string("<unknown version>");
    m_properties["application.hg_changeset"] = std::string("<unknown changeset>");
    // The getters capture `this`, which holds because the class cannot be copied.
    m_properties["application.detailed_version_info"] =
        Getter<std::string>([this] { return detailedVersionInfo(); });
    m_properties["application.full_version"] = Getter<std::string>([this] { return fullVersion(); });
    m_properties["application.build_configuration"] = std::string("full-release");
    // Fired after the defaults so that subscribers can replace them. A derived class's constructor
    // body has not run yet at this point.
    getOnInstallInfoEvent().fire(&m_properties);
}

DeviceInfo::~DeviceInfo() = default;

DeviceInfo::InstallInfoEvent& DeviceInfo::getOnInstallInfoEvent() {
    // A function-local static exists from the first call, so static subscriptions in other files
    // can use it whatever their initialization order.
    static InstallInfoEvent event("DeviceInfo::getOnInstallInfoEvent",
                                  "Called when additional device info should be installed");
    return event;
}

std::string DeviceInfo::detailedVersionInfo() const {
    return get<std::string>("application.__version_cpp").value_or(std::string());
}

std::string DeviceInfo::fullVersion() const {
    // A part that is missing or holds another type stays empty; its separators remain, so every part
    // keeps its place.
    static constexpr const char* kParts[] = {"application.version", "application.hg_changeset",
                                             "platform.type", "application.build_configuration"};
    std::string text;
    for (const char* key : kParts) {
        // Compares addresses, not texts, to leave out the separator before the first part. With
        // the constructor's defaults alone the result is "<unknown version>/<unknown
        // changeset>//full-release", the platform part being empty.
        if (key != kParts[0]) {
            text += '/';
        }
        text += getString(key).value_or(std::string());
    }
    return text;
}

krlb::Ref DeviceInfo::query(lua_State* L, std::string_view key) const {
    const std::any* value = m_properties.find(key);
    if (L == nullptr || value == nullptr) {
        return {};
    }
    // The chain stops at the first match, so at most one value is pushed. A float getter matches
    // none of these and gives an empty reference.
    const bool pushed = pushStored<bool>(L, *value) || pushStored<int>(L, *value) ||
                        pushStored<float>(L, *value) || pushStored<std::string>(L, *value) ||
                        pushStored<Vector2<int>>(L, *value) || pushComputed<bool>(L, *value) ||
                        pushComputed<int>(L, *value) || pushComputed<std::string>(L, *value) ||
                        pushComputed<Vector2<int>>(L, *value);
    if (!pushed) {
        return {};
    }
    krlb::Ref ref = krlb::Ref::fromStack(L, -1);
    // Removes the pushed value, leaving the caller's stack at its former height.
    lua_pop(L, 1);
    return ref;
}

}  // namespace engine
