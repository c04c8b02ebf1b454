/*
 * Resolves a store's path, loads the file there into one Storage message and writes that message
 * back whole. Loading tries a strict parse first; if that fails, the file is moved aside and the
 * pairs before the damage are salvaged from the bytes already in memory. Two pieces of state link
 * loading to writing: an empty m_path means there is nowhere to read or write, and
 * m_rejected_in_place means a rejected file still occupies the path, which blocks writes until it
 * has been moved.
 */
#include "engine/storage/FileBackendData.h"

#include <climits>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>
#include <sys/stat.h>

#include "engine/core/dbg/Print.h"
#include "engine/serialization/Serialization.h"
#include "platform/filesystem/FileSystemiOS.h"

namespace engine::storage {

namespace {

namespace fsys = platform::filesystem;
namespace pb = serialization::protobuf;

// How many "<name>.rejected.N" are tried before giving up; each rejected load takes one.
constexpr int kRejectedNames = 1000;

// Walks the name one component at a time. "a/b" passes; "a//b", "a/" and "a/../b" fail, the first
// two because they give an empty component. A zero byte is refused because C path calls would stop
// at it and see a shorter name than the one checked.
[[nodiscard]] bool staysInside(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find('/', start);
        const std::string component = name.substr(start, end == std::string::npos ? end : end - start);
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

// A file, or a link, which is moved as a link and leaves what it points to as it was.
[[nodiscard]] bool isMovable(const std::string& path) {
    // lstat describes the link itself, where stat would follow it and report on its target.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
}

// A template because the lite base class has no unknown_fields accessor; each generated class
// brings its own. It clears one level only, so callers visit nested messages themselves.
template <class Message>
void dropUnknown(Message& message) {
    if (!message.unknown_fields().empty()) {
        message.mutable_unknown_fields()->clear();
    }
}

void dropUnknownInGroup(pb::Storage_Group& group) {
    dropUnknown(group);
    for (pb::Storage_KeyValuePair& pair : *group.mutable_pairs()) {
        dropUnknown(pair);
        // mutable_value also gives a pair that had no value an empty one. Getters see no
        // difference, since a missing value reads as the empty default instance.
        dropUnknown(*pair.mutable_value());
    }
}

using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;

// A tag is the field number shifted left by three, plus the wire type, here 2: field 1 gives 10.
constexpr std::uint32_t tagOf(int field) {
    return WireFormatLite::MakeTag(field, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
}

// The bytes of the length-delimited field whose tag was just read; a field cut by the end of the
// input gives what is there, and false.
bool readDelimited(CodedInputStream& in, int size, std::string& out) {
    std::uint32_t length = 0;
    if (!in.ReadVarint32(&length)) {
        return false;
    }
    // Counted after the length itself has been read. With 10 bytes of input, position 4 and a
    // length of 9, 6 bytes remain: those 6 are read and the result is false. Bounding the length
    // by what remains also keeps the cast to int in range, as a varint length can exceed INT_MAX.
    const auto remaining = static_cast<std::uint32_t>(size - in.CurrentPosition());
    const bool whole = length <= remaining;
    return in.ReadString(&out, static_cast<int>(whole ? length : remaining)) && whole;
}

// Adds the group's whole pairs, in order, up to the first damage; false when there was damage.
bool recoverGroup(const std::string& bytes, pb::Storage_Group& group) {
    const int size = static_cast<int>(bytes.size());
    CodedInputStream in(reinterpret_cast<const std::uint8_t*>(bytes.data()), size);
    in.SetRecursionLimit(serialization::kRecursionLimit);
    for (;;) {
        // ReadTag gives 0 both at the end of the input and on a bad tag; ConsumedEntireMessage
        // tells the two apart. Empty bytes therefore count as an undamaged, empty group.
        const std::uint32_t tag = in.ReadTag();
        if (tag == 0) {
            return in.ConsumedEntireMessage();
        }
        std::string field;
        if (tag == tagOf(pb::Storage_Group::kNameFieldNumber)) {
            if (!readDelimited(in, size, field)) {
                return false;
            }
            group.set_name(std::move(field));
        } else if (tag == tagOf(pb::Storage_Group::kPairsFieldNumber)) {
            // Parsed into a local first and added only on success, because parseFromArray leaves a
            // half-read message behind when it fails.
            pb::Storage_KeyValuePair pair;
            if (!readDelimited(in, size, field) ||
                !serialization::parseFromArray(pair, field.data(), static_cast<int>(field.size()))) {
                return false;
            }
            *group.add_pairs() = std::move(pair);
        } else if (!WireFormatLite::SkipField(&in, tag)) {
            return false;
        }
    }
}

}  // namespace

void FileBackendData::recover(const std::uint8_t* data, int size, pb::Storage& storage) {
    storage.Clear();
    CodedInputStream in(data, size);
    in.SetRecursionLimit(serialization::kRecursionLimit);
    for (;;) {
        const std::uint32_t tag = in.ReadTag();
        if (tag == 0) {
            return;
        }
        pb::Storage_Group* group = nullptr;
        if (tag == tagOf(pb::Storage::kDefaultGroupFieldNumber)) {
            // Repeated default groups in the input gather their pairs in this one message, while
            // each entry of the groups field becomes a group of its own.
            group = storage.mutable_default_group();
        } else if (tag == tagOf(pb::Storage::kGroupsFieldNumber)) {
            group = storage.add_groups();
        } else if (!WireFormatLite::SkipField(&in, tag)) {
            return;
        } else {
            continue;
        }
        std::string field;
        const bool whole = readDelimited(in, size, field);
        // The group is searched before the cut is acted on, so a truncated group still yields its
        // whole pairs: with three pairs and the cut inside the third, the first two are kept. The
        // scan then stops, since nothing after the damage can be located reliably.
        if (!recoverGroup(field, *group) || !whole) {
            return;
        }
    }
}

FileBackendData::FileBackendData(const std::string& name, bool absolutePath) {
    const fsys::FileSystemiOS fs;
    const std::string documents = absolutePath ? std::string() : fs.getDocumentsPath();
    if (absolutePath) {
        // An absolute path is taken as given; staysInside applies only to names placed under
        // Documents.
        m_path = name;
    } else if (!staysInside(name)) {
        dbg::print(
            "FileBackendData::FileBackendData - WARNING - refusing the storage name \"%s\": it must be "
            "relative and stay inside the data folder",
            name.c_str());
        // Returning here leaves m_path empty, which readExisting and writeWhole both test before
        // touching the disk.
        return;
    } else if (documents.empty()) {
        // Without it the name would be taken in whatever the working folder is.
        dbg::print(
            "FileBackendData::FileBackendData - WARNING - the Documents folder is not known; \"%s\" "
            "cannot be stored",
            name.c_str());
        return;
    } else {
        m_path = fsys::joinPath(fs, documents, name);
    }
    if (fs.exists(m_path)) {
        return;
    }
    const std::string parent = fsys::getParentPath(fs, m_path);
    if (parent.empty()) {
        return;
    }
    const int result = fs.createDirectory(parent, true);
    // A folder that already exists is as good as a new one. Other failures are only logged: m_path
    // stays set, and a later write reports its own result.
    if (result != fsys::ResultOk && result != fsys::ResultAlreadyExists) {
        dbg::print("FileStorageBackend: WARNING -- Unable to create parent directory for %s", name.c_str());
    }
}

void FileBackendData::dropUnknownFields(pb::Storage& storage) {
    dropUnknown(storage);
    if (storage.has_default_group()) {
        dropUnknownInGroup(*storage.mutable_default_group());
    }
    for (pb::Storage_Group& group : *storage.mutable_groups()) {
        dropUnknownInGroup(group);
    }
}

bool FileBackendData::readExisting(std::vector<std::uint8_t>& bytes) {
    const fsys::FileSystemiOS fs;
    if (!m_path.empty()) {
        // A writer killed between its temporary and the rename leaves the temporary behind.
        (void)fs.removeAbandonedTemporaries(m_path);
    }
    if (m_path.empty() || !fs.exists(m_path)) {
        return false;
    }
    bytes.clear();
    const int result = fs.readFile(m_path, bytes);
    if (result != fsys::ResultOk) {
        dbg::print("FileBackendData::load - WARNING - cannot read %s (result %d); the store starts empty",
                   m_path.c_str(), result);
        setAside();
        return false;
    }
    // load passes the size on as an int, so a larger file is rejected here, before that cast.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        dbg::print("FileBackendData::load - WARNING - %s is too large to be a store; the store starts empty",
                   m_path.c_str());
        setAside();
        return false;
    }
    return true;
}

void FileBackendData::setAside() {
    // A folder or a device at the path is not the store's to move; every write fails on it instead.
    if (!isMovable(m_path)) {
        return;
    }
    const fsys::FileSystemiOS fs;
    // Set before the attempts and cleared only by a successful rename, so a failed rename and
    // running out of names both leave writes blocked.
    m_rejected_in_place = true;
    for (int serial = 1; serial <= kRejectedNames; ++serial) {
        // For "store" the names run "store.rejected", "store.rejected.2", up to
        // "store.rejected.1000". Names in use are passed over, so files rejected earlier are kept.
        const std::string aside = m_path + ".rejected" + (serial == 1 ? "" : "." + std::to_string(serial));
        if (fs.exists(aside)) {
            continue;
        }
        // Only the first free name is tried; if this rename fails, no further serial is attempted
        // in this call.
        const int result = fs.rename(m_path, aside);
        if (result == fsys::ResultOk) {
            m_rejected_in_place = false;
            dbg::print("FileBackendData::load - WARNING - kept the rejected file as %s", aside.c_str());
        } else {
            dbg::print("FileBackendData::load - WARNING - cannot move the rejected file %s aside (result %d)",
                       m_path.c_str(), result);
        }
        return;
    }
    dbg::print(
        "FileBackendData::load - WARNING - cannot move the rejected file %s aside: %d rejected files "
        "are kept already",
        m_path.c_str(), kRejectedNames);
}

bool FileBackendData::writeWhole(const std::string& bytes) {
    if (m_path.empty()) {
        dbg::print("FileStorageBackend: Flush failed -- unable to write to disk.");
        return false;
    }
    if (m_rejected_in_place) {
        // Tries the move again on each write, so once the cause of an earlier failure is gone the
        // store can be written without a reload.
        setAside();
        if (m_rejected_in_place) {
            dbg::print("FileBackendData::flush - WARNING - not overwriting the rejected file %s",
                       m_path.c_str());
            return false;
        }
    }
    // writeFile is given the size as unsigned, and the cast must not shorten it.
    if (bytes.size() > UINT_MAX) {
        dbg::print("FileStorageBackend: Flush failed -- unable to write to disk.");
        return false;
    }
    const fsys::FileSystemiOS fs;
    const int result = fs.writeFile(m_path, bytes.data(), static_cast<unsigned>(bytes.size()));
    if (result != fsys::ResultOk) {
        dbg::print("FileStorageBackend: Flush failed -- unable to write to disk.");
        return false;
    }
    return true;
}

void FileBackendData::load() {
    std::vector<std::uint8_t> bytes;
    if (!readExisting(bytes)) {
        return;
    }
    if (!serialization::parseFromArray(m_storage, bytes.data(), static_cast<int>(bytes.size()))) {
        dbg::print("FileStorageBackend: Load failed -- unable to read existing file.");
        // Moving the file first is possible because recover works on the bytes in memory. recover
        // also clears m_storage, discarding what the failed parse left in it, so pairs are not
        // added twice.
        setAside();
        recover(bytes.data(), static_cast<int>(bytes.size()), m_storage);
    }
    dropUnknownFields(m_storage);
}

// Encodes the whole message each time, not just the changes; required fields left unset do not
// stop it.
bool FileBackendData::flush() {
    std::string bytes;
    if (!serialization::serializeToString(m_storage, bytes)) {
        dbg::print("FileStorageBackend: Flush failed -- unable to serialize protobuf.");
        return false;
    }
    return writeWhole(bytes);
}

}  // namespace engine::storage
