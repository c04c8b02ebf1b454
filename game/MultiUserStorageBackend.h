#pragma once
// The saved progress of every player of the game network on this device, one digest-protected store
// each, presented as the store of the active player: every operation of StorageBackend goes to that
// store (flush too; the registry is written only when the player changes).
//
// Files, all in the base folder (relative to the Documents folder):
//   "userdatareg"   the registry: "current_user" (the active player's id as the network gave it,
//                   empty for the anonymous player) and "current_user_file" (the name of the active
//                   store's file), both strings of the unnamed group;
//   "defaultuser"   the anonymous player's store;
//   <fileNameForUser(id)> the store of the player with that id.
// The first player to sign in without a store of their own takes the anonymous progress over: the
// anonymous file is moved to theirs. When that move fails the player keeps the anonymous store as
// theirs, and the registry remembers it ("pending_takeover_user"): whenever that player becomes the
// active one again the move is tried again, and until it succeeds no other player takes the anonymous
// progress over, so it is never handed to someone else or hidden from its owner.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/StorageBackend.h"

namespace engine::storage {
class SecureFileStorageBackend;
}  // namespace engine::storage

namespace platform::filesystem {
class FileSystemPOSIX;
}  // namespace platform::filesystem

namespace game {

class MultiUserStorageBackend : public engine::storage::StorageBackend {
public:
    static constexpr const char* kRegistryFile = "userdatareg";
    static constexpr const char* kAnonymousFile = "defaultuser";
    static constexpr const char* kCurrentUserKey = "current_user";
    static constexpr const char* kCurrentUserFileKey = "current_user_file";
    static constexpr const char* kPendingTakeoverKey = "pending_takeover_user";
    // The salt preset of every store file here (engine::storage::SaltSettings).
    static constexpr int kSaltPreset = 1;

    // Opens the registry of `baseDirectory` and the store it names (the anonymous one on a first
    // start). `fileSystem` moves the anonymous file at a take-over (the program's file system when
    // null); it must see the same Documents folder as the stores do.
    explicit MultiUserStorageBackend(
        std::string baseDirectory,
        std::shared_ptr<const platform::filesystem::FileSystemPOSIX> fileSystem = nullptr);
    ~MultiUserStorageBackend() override;

    // Makes the player with `playerId` (empty: the anonymous player) the active one. True when the
    // data now active is another player's; false when the id is the active one already, or when the
    // new player took the anonymous progress over (what the game sees has not changed).
    bool setActiveUser(const std::string& playerId);

    // "defaultuser" for the empty id, else the standard base64 form of the id's bytes with every "/"
    // written "_" (the alphabet has no "_", so no two ids share a name, and no name holds a separator
    // or a "."; its length is a multiple of 4, so it is never "defaultuser" or "userdatareg").
    [[nodiscard]] static std::string fileNameForUser(const std::string& playerId);

    [[nodiscard]] const std::string& baseDirectory() const { return m_base_directory; }
    // The file name of the active store, in the base folder.
    [[nodiscard]] const std::string& activeFileName() const { return m_active_file; }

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

private:
    // The store of `fileName` in the base folder.
    [[nodiscard]] std::unique_ptr<engine::storage::SecureFileStorageBackend> openStore(
        const std::string& fileName) const;
    // The path of `fileName` in the base folder, under the Documents folder.
    [[nodiscard]] std::string fullPath(const std::string& fileName) const;
    // Moves the anonymous file to `playerFile` for `playerId`; the name of the file that holds the
    // player's progress afterwards.
    [[nodiscard]] std::string takeOver(const std::string& playerId, const std::string& playerFile,
                                       bool& tookOver, std::string& pending) const;

    std::string m_base_directory;
    std::shared_ptr<const platform::filesystem::FileSystemPOSIX> m_file_system;
    std::unique_ptr<engine::storage::SecureFileStorageBackend> m_registry;
    std::unique_ptr<engine::storage::SecureFileStorageBackend> m_active;
    std::string m_active_file;
};

}  // namespace game
