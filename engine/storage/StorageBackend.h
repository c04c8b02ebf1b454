#pragma once
// Saved data: typed values addressed by a key and an optional group, held in memory and written on
// request.
//
// A null or empty group names the unnamed group; any other group name is matched byte for byte. A key
// holds at most one value of each type, and the types are independent: setting an int leaves the
// key's string as it was, and each getter answers the default when its own type was never set. A null
// key is the empty key and a null string value is stored as "".

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine::storage {

class StorageBackend {
public:
    StorageBackend() = default;
    StorageBackend(const StorageBackend&) = delete;
    StorageBackend& operator=(const StorageBackend&) = delete;
    virtual ~StorageBackend() = default;

    virtual void setBool(bool value, const char* key, const char* group) = 0;
    virtual void setInt(std::int32_t value, const char* key, const char* group) = 0;
    virtual void setUInt(std::uint32_t value, const char* key, const char* group) = 0;
    virtual void setInt64(std::int64_t value, const char* key, const char* group) = 0;
    virtual void setUInt64(std::uint64_t value, const char* key, const char* group) = 0;
    virtual void setDouble(double value, const char* key, const char* group) = 0;
    virtual void setString(const char* value, const char* key, const char* group) = 0;
    virtual void setData(const std::vector<unsigned char>& value, const char* key, const char* group) = 0;

    [[nodiscard]] virtual bool getBool(bool defaultValue, const char* key, const char* group) const = 0;
    [[nodiscard]] virtual std::int32_t getInt(std::int32_t defaultValue, const char* key,
                                              const char* group) const = 0;
    [[nodiscard]] virtual std::uint32_t getUInt(std::uint32_t defaultValue, const char* key,
                                                const char* group) const = 0;
    [[nodiscard]] virtual std::int64_t getInt64(std::int64_t defaultValue, const char* key,
                                                const char* group) const = 0;
    [[nodiscard]] virtual std::uint64_t getUInt64(std::uint64_t defaultValue, const char* key,
                                                  const char* group) const = 0;
    [[nodiscard]] virtual double getDouble(double defaultValue, const char* key, const char* group) const = 0;
    // A null default reads as "".
    [[nodiscard]] virtual std::string getString(const char* defaultValue, const char* key,
                                                const char* group) const = 0;
    // out is emptied first; it stays empty when the key holds no bytes.
    virtual void getData(std::vector<unsigned char>& out, const char* key, const char* group) const = 0;

    // The group stays, also when it becomes empty.
    virtual void remove(const char* key, const char* group) = 0;
    [[nodiscard]] virtual bool hasGroup(const char* group) const = 0;
    [[nodiscard]] virtual bool hasKey(const char* key, const char* group) const = 0;
    // (key, group as given, "" for null) for each key of the group, in stored order.
    [[nodiscard]] virtual std::vector<std::pair<std::string, std::string>> getKeys(
        const char* group) const = 0;

    // Writes the unsaved changes. False when there were some and they could not be written: they stay
    // unsaved, and the next flush tries again.
    [[nodiscard]] virtual bool flush() = 0;
};

}  // namespace engine::storage
