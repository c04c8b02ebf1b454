#pragma once
// A store over one plain storage file (FileBackendData.h), read once when the store is made and
// written whole by flush. Lookups scan the groups and a group's pairs in stored order, which suits the
// small stores saved data keeps. Removing a pair moves the group's last pair into its place, so the
// order of the others changes. Destroying the store discards what was not flushed.

#include <memory>
#include <string>

#include "engine/storage/StorageBackend.h"

namespace engine::serialization::protobuf {
class Storage_Group;
class Storage_KeyValuePair;
class Storage_Variant;
}  // namespace engine::serialization::protobuf

namespace engine::storage {

class FileBackendData;

class FileStorageBackend : public StorageBackend {
public:
    // name: a path when absolutePath, else a name in the Documents folder (see FileBackendData). The
    // file's folder is made when missing.
    FileStorageBackend(const std::string& name, bool absolutePath);
    ~FileStorageBackend() override;

    void setBool(bool value, const char* key, const char* group) override;
    void setInt(std::int32_t value, const char* key, const char* group) override;
    void setUInt(std::uint32_t value, const char* key, const char* group) override;
    void setInt64(std::int64_t value, const char* key, const char* group) override;
    void setUInt64(std::uint64_t value, const char* key, const char* group) override;
    void setDouble(double value, const char* key, const char* group) override;
    void setString(const char* value, const char* key, const char* group) override;
    void setData(const std::vector<unsigned char>& value, const char* key, const char* group) override;

    [[nodiscard]] bool getBool(bool defaultValue, const char* key, const char* group) const override;
    [[nodiscard]] std::int32_t getInt(std::int32_t defaultValue, const char* key,
                                      const char* group) const override;
    [[nodiscard]] std::uint32_t getUInt(std::uint32_t defaultValue, const char* key,
                                        const char* group) const override;
    [[nodiscard]] std::int64_t getInt64(std::int64_t defaultValue, const char* key,
                                        const char* group) const override;
    [[nodiscard]] std::uint64_t getUInt64(std::uint64_t defaultValue, const char* key,
                                          const char* group) const override;
    [[nodiscard]] double getDouble(double defaultValue, const char* key, const char* group) const override;
    [[nodiscard]] std::string getString(const char* defaultValue, const char* key,
                                        const char* group) const override;
    void getData(std::vector<unsigned char>& out, const char* key, const char* group) const override;

    void remove(const char* key, const char* group) override;
    [[nodiscard]] bool hasGroup(const char* group) const override;
    [[nodiscard]] bool hasKey(const char* key, const char* group) const override;
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> getKeys(const char* group) const override;

    [[nodiscard]] bool flush() override;

    // Changes not flushed yet, also after a flush that failed.
    [[nodiscard]] bool isDirty() const { return m_dirty; }
    // The file's path; empty when the name was refused.
    [[nodiscard]] const std::string& path() const;

protected:
    // Adopts the file data of a store of another file kind and loads it.
    explicit FileStorageBackend(std::unique_ptr<FileBackendData> data);

private:
    using Group = serialization::protobuf::Storage_Group;
    using Pair = serialization::protobuf::Storage_KeyValuePair;
    using Variant = serialization::protobuf::Storage_Variant;

    [[nodiscard]] const Group* findGroup(const char* group) const;
    [[nodiscard]] Group& findOrAddGroup(const char* group);
    [[nodiscard]] const Pair* findPair(const char* key, const char* group) const;
    // The value of the pair, made with the group and the pair as needed; marks the store dirty.
    [[nodiscard]] Variant& valueToSet(const char* key, const char* group);
    // The pair's value, or null when there is no such pair.
    [[nodiscard]] const Variant* valueToGet(const char* key, const char* group) const;

    bool m_dirty = false;
    std::unique_ptr<FileBackendData> m_data;
};

}  // namespace engine::storage
