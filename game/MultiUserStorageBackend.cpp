/*
 * Routes each storage call to one open store file and swaps that file when the player changes. The
 * constructor asks the registry which file to open; setActiveUser closes the store, lets takeOver
 * move or keep the anonymous file, records the outcome and opens the resulting file. The
 * forwarding methods use m_active unchecked, which holds because the constructor and a completed
 * switch both leave a store open. takeOver only touches files and its out parameters; the registry
 * is written by setActiveUser alone.
 */
#include "game/MultiUserStorageBackend.h"

#include <algorithm>

#include "engine/core/Base64.h"
#include "engine/core/dbg/Print.h"
#include "engine/storage/SecureFileStorageBackend.h"
#include "platform/filesystem/FileSystemiOS.h"

namespace game {

namespace {

namespace fsys = platform::filesystem;

}  // namespace

MultiUserStorageBackend::MultiUserStorageBackend(std::string baseDirectory,
                                                 std::shared_ptr<const fsys::FileSystemPOSIX> fileSystem)
    : m_base_directory(std::move(baseDirectory)),
      m_file_system(fileSystem ? std::move(fileSystem) : std::make_shared<const fsys::FileSystemiOS>()) {
    // Opened first, because it names the store to open below; openStore already needs the base
    // folder and the file system set above.
    m_registry = openStore(kRegistryFile);
    std::string name = m_registry->getString("", kCurrentUserFileKey, nullptr);
    // An empty name, as on a first start, skips this check and becomes the anonymous file further
    // down.
    if (!name.empty() && !fsys::isSafeFileName(*m_file_system, name)) {
        // The registry is a file on disk: a name in it that leads out of the base folder is not
        // followed. The name the active player's file has by its id is.
        const std::string user = m_registry->getString("", kCurrentUserKey, nullptr);
        const std::string pending = m_registry->getString("", kPendingTakeoverKey, nullptr);
        // A player whose take-over is pending still has their progress in the anonymous file, so
        // the name made from their id would open the wrong store. With current_user "abc" and the
        // same id pending this gives "defaultuser"; with nothing pending it gives "YWJj".
        const std::string replacement =
            !user.empty() && user == pending ? kAnonymousFile : fileNameForUser(user);
        dbg::print(
            "MultiUserStorageBackend::MultiUserStorageBackend - WARNING - the registry names the store file "
            "\"%s\", which is no file of %s; opening \"%s\" instead",
            name.c_str(), m_base_directory.c_str(), replacement.c_str());
        name = replacement;
    }
    m_active_file = name.empty() ? std::string(kAnonymousFile) : name;
    m_active = openStore(m_active_file);
}

MultiUserStorageBackend::~MultiUserStorageBackend() {
    m_registry.reset();
    m_active.reset();
}

std::string MultiUserStorageBackend::fileNameForUser(const std::string& playerId) {
    if (playerId.empty()) {
        return kAnonymousFile;
    }
    std::string name(static_cast<std::size_t>(engine::base64::encodedLength(playerId.size())), '\0');
    std::size_t size = name.size();
    if (!engine::base64::encode(playerId.data(), playerId.size(), name.data(), size)) {
        return kAnonymousFile;
    }
    name.resize(size);
    // A "/" would be read as a folder separator. Three bytes of 0xFF encode to "////" and become
    // "____".
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

std::unique_ptr<engine::storage::SecureFileStorageBackend> MultiUserStorageBackend::openStore(
    const std::string& fileName) const {
    // The store gets a path relative to the Documents folder, whereas fullPath adds that folder
    // for the direct file operations. Both must lead to the same file.
    return std::make_unique<engine::storage::SecureFileStorageBackend>(
        fsys::joinPath(*m_file_system, m_base_directory, fileName), false, kSaltPreset);
}

std::string MultiUserStorageBackend::fullPath(const std::string& fileName) const {
    const fsys::FileSystemPOSIX& fs = *m_file_system;
    return fsys::joinPath(fs, fsys::joinPath(fs, fs.getDocumentsPath(), m_base_directory), fileName);
}

bool MultiUserStorageBackend::setActiveUser(const std::string& playerId) {
    // Repeating the active id returns before anything is closed, so it does not retry a pending
    // take-over either.
    const std::string previous = m_registry->getString("", kCurrentUserKey, nullptr);
    if (previous == playerId) {
        return false;
    }
    (void)m_active->flush();
    // The flush and this close come before takeOver, which may move the very file this store was
    // opened on. Until the store is reopened at the end m_active is null, so no forwarding method
    // may be called in between.
    m_active.reset();

    const std::string name = fileNameForUser(playerId);
    std::string pending = m_registry->getString("", kPendingTakeoverKey, nullptr);
    std::string file = name;
    bool changed = true;
    // A take-over is tried in two cases: this player has one pending, or the anonymous player was
    // active, nobody is pending and the new player has no file. If "A" is pending and "B" signs
    // in, both tests fail and B gets their own file. Switching to the anonymous player never moves
    // anything.
    if (!playerId.empty() && (pending == playerId || (previous.empty() && pending.empty() &&
                                                      !m_file_system->exists(fullPath(name))))) {
        bool tookOver = false;
        file = takeOver(playerId, name, tookOver, pending);
        // Taken over from the anonymous player, the data the game sees is what it saw.
        changed = !(tookOver && previous.empty());
    }

    // The id, the file name and the pending id go out with one flush, after the files have been
    // moved. The stored name is the one takeOver returned: after a failed move it is "defaultuser"
    // under the player's id.
    m_registry->setString(playerId.c_str(), kCurrentUserKey, nullptr);
    m_registry->setString(file.c_str(), kCurrentUserFileKey, nullptr);
    // No pending player is stored as a missing key, which reads back as the same empty string.
    if (pending.empty()) {
        m_registry->remove(kPendingTakeoverKey, nullptr);
    } else {
        m_registry->setString(pending.c_str(), kPendingTakeoverKey, nullptr);
    }
    // A failed write does not undo the switch; this session goes on with the new store.
    if (!m_registry->flush()) {
        dbg::print(
            "MultiUserStorageBackend::setActiveUser - WARNING - the registry of %s could not be written; "
            "the next start opens the store it named before",
            m_base_directory.c_str());
    }
    m_active_file = file;
    m_active = openStore(m_active_file);
    return changed;
}

// Expects the active store to be closed. Each path sets pending: empty when the matter is settled,
// the player's id when the move is to be tried again. tookOver starts true, and only the last path
// clears it.
std::string MultiUserStorageBackend::takeOver(const std::string& playerId, const std::string& playerFile,
                                              bool& tookOver, std::string& pending) const {
    const fsys::FileSystemPOSIX& fs = *m_file_system;
    const std::string anonymousPath = fullPath(kAnonymousFile);
    const std::string playerPath = fullPath(playerFile);
    tookOver = true;
    if (!fs.exists(anonymousPath)) {
        // Nothing to take over: the player's own store is theirs.
        pending.clear();
        return playerFile;
    }
    const bool playerFileExisted = fs.exists(playerPath);
    // A file the player already has is not overwritten: the move is skipped and the result is set
    // as if it had been refused. This concerns the retry of a pending player, since the other case
    // in setActiveUser requires the file to be absent.
    const int result =
        playerFileExisted ? fsys::ResultAlreadyExists : fs.move(anonymousPath, playerPath, false);
    if (result == fsys::ResultOk) {
        pending.clear();
        return playerFile;
    }
    // A copy that arrived while the anonymous file stayed would give the progress to two players:
    // it goes again, and the anonymous file stays the only one.
    if (!playerFileExisted && fs.exists(playerPath) && fs.remove(playerPath) != fsys::ResultOk) {
        dbg::print(
            "MultiUserStorageBackend::setActiveUser - WARNING - the anonymous progress was copied to %s but "
            "its file could not be removed (result %d); the player plays on the copy",
            playerPath.c_str(), result);
        pending.clear();
        return playerFile;
    }
    dbg::print(
        "MultiUserStorageBackend::setActiveUser - WARNING - cannot move the anonymous progress to %s (%s); "
        "the player keeps the anonymous store until it can be moved",
        playerPath.c_str(),
        playerFileExisted ? "the player's file exists already"
                          : ("result " + std::to_string(result)).c_str());
    // For a player "A" the registry then holds A as current and pending, with "defaultuser" as the
    // file. A later switch from another player back to A matches the pending id and comes here
    // again.
    tookOver = false;
    pending = playerId;
    return kAnonymousFile;
}

// This and the methods below hold no state of their own: whichever store is active at the time of
// the call takes the value.
void MultiUserStorageBackend::setBool(bool value, const char* key, const char* group) {
    m_active->setBool(value, key, group);
}

void MultiUserStorageBackend::setInt(std::int32_t value, const char* key, const char* group) {
    m_active->setInt(value, key, group);
}

void MultiUserStorageBackend::setUInt(std::uint32_t value, const char* key, const char* group) {
    m_active->setUInt(value, key, group);
}

void MultiUserStorageBackend::setInt64(std::int64_t value, const char* key, const char* group) {
    m_active->setInt64(value, key, group);
}

void MultiUserStorageBackend::setUInt64(std::uint64_t value, const char* key, const char* group) {
    m_active->setUInt64(value, key, group);
}

void MultiUserStorageBackend::setDouble(double value, const char* key, const char* group) {
    m_active->setDouble(value, key, group);
}

void MultiUserStorageBackend::setString(const char* value, const char* key, const char* group) {
    m_active->setString(value, key, group);
}

void MultiUserStorageBackend::setData(const std::vector<unsigned char>& value, const char* key,
                                      const char* group) {
    m_active->setData(value, key, group);
}

bool MultiUserStorageBackend::getBool(bool defaultValue, const char* key, const char* group) const {
    return m_active->getBool(defaultValue, key, group);
}

std::int32_t MultiUserStorageBackend::getInt(std::int32_t defaultValue, const char* key,
                                             const char* group) const {
    return m_active->getInt(defaultValue, key, group);
}

std::uint32_t MultiUserStorageBackend::getUInt(std::uint32_t defaultValue, const char* key,
                                               const char* group) const {
    return m_active->getUInt(defaultValue, key, group);
}

std::int64_t MultiUserStorageBackend::getInt64(std::int64_t defaultValue, const char* key,
                                               const char* group) const {
    return m_active->getInt64(defaultValue, key, group);
}

std::uint64_t MultiUserStorageBackend::getUInt64(std::uint64_t defaultValue, const char* key,
                                                 const char* group) const {
    return m_active->getUInt64(defaultValue, key, group);
}

double MultiUserStorageBackend::getDouble(double defaultValue, const char* key, const char* group) const {
    return m_active->getDouble(defaultValue, key, group);
}

std::string MultiUserStorageBackend::getString(const char* defaultValue, const char* key,
                                               const char* group) const {
    return m_active->getString(defaultValue, key, group);
}

void MultiUserStorageBackend::getData(std::vector<unsigned char>& out, const char* key,
                                      const char* group) const {
    m_active->getData(out, key, group);
}

void MultiUserStorageBackend::remove(const char* key, const char* group) {
    m_active->remove(key, group);
}

bool MultiUserStorageBackend::hasGroup(const char* group) const {
    return m_active->hasGroup(group);
}

bool MultiUserStorageBackend::hasKey(const char* key, const char* group) const {
    return m_active->hasKey(key, group);
}

// The registry is a separate store, so its keys are not listed here and cannot clash with a game
// key such as "current_user".
std::vector<std::pair<std::string, std::string>> MultiUserStorageBackend::getKeys(const char* group) const {
    return m_active->getKeys(group);
}

bool MultiUserStorageBackend::flush() {
    return m_active->flush();
}

}  // namespace game
