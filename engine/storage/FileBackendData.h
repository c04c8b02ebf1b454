#pragma once
// The file behind a store: where it lives and everything it holds, read once and written whole.
//
// A plain storage file is exactly one serialised engine.serialization.protobuf.Storage message
// (engine/serialization/protobuf/storage.proto). Writes go through the platform's atomic writer (a
// temporary file in the same folder, flushed to disk and renamed over the old one), so a crash at
// any point leaves either the old file or the new one. A file that is there but cannot be read,
// parsed or verified is never overwritten: it is renamed aside to "<name>.rejected" (or
// "<name>.rejected.N", the first free N) before the first write, and the store starts from the whole
// pairs that could be recovered (see recover).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/serialization/protobuf/storage.pb.h"

namespace engine::storage {

class FileBackendData {
public:
    // A name that is not absolutePath is taken in the Documents folder and must stay inside it: it
    // is relative and has no empty, "." or ".." component. A refused name gives a store that reads
    // nothing and whose flushes fail.
    FileBackendData(const std::string& name, bool absolutePath);
    FileBackendData(const FileBackendData&) = delete;
    FileBackendData& operator=(const FileBackendData&) = delete;
    virtual ~FileBackendData() = default;

    virtual void load();
    // False, writing nothing, when the store cannot be written.
    [[nodiscard]] virtual bool flush();

    // Empty when the name was refused.
    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] serialization::protobuf::Storage& storage() { return m_storage; }
    [[nodiscard]] const serialization::protobuf::Storage& storage() const { return m_storage; }

    // Drops the fields of numbers the format does not know, at every level, so that they are not
    // written back.
    static void dropUnknownFields(serialization::protobuf::Storage& storage);
    // What can be saved of an encoding that does not parse: every whole pair before the first damage,
    // in its group and order. A pair cut short or malformed is left out with all that follows, never
    // kept half read.
    static void recover(const std::uint8_t* data, int size, serialization::protobuf::Storage& storage);

protected:
    // True with the whole file in `bytes` when there is one to parse. A file that cannot be read is set
    // aside (and false returned), so that no write replaces it.
    [[nodiscard]] bool readExisting(std::vector<std::uint8_t>& bytes);
    // Moves the file that failed to load out of the way of the next write.
    void setAside();
    // Replaces the file with bytes (none: the file is left as it is). Logs the write failure.
    [[nodiscard]] bool writeWhole(const std::string& bytes);

    std::string m_path;
    serialization::protobuf::Storage m_storage;

private:
    // A rejected file is still where the next write would go.
    bool m_rejected_in_place = false;
};

}  // namespace engine::storage
