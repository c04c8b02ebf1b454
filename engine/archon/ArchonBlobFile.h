#pragma once
// The index of one blob file of a database (ArchonBlobIndex gives the layout), through which the
// assets packed in it are opened as windows of the blob file. Only the header and the index are read
// when it loads; the packed bytes are read on demand, through a fresh file object of the blob file
// for every window, so that two windows never share a read position.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/URI.h"
#include "engine/files/ArchonName.h"

namespace engine {

class File;

class ArchonBlobFile {
public:
    struct Entry {
        std::uint32_t offset;  // from the start of the blob file
        std::uint32_t size;
    };
    using Index = std::map<ArchonName, Entry>;  // ordered by the names' text
    // Opens a stored file of the blob's database under a URI.
    using Opener = std::function<std::shared_ptr<File>(const URI& uri, const std::string& storedName)>;
    // Whether an entry of that name is kept.
    using Predicate = std::function<bool(const ArchonName& name)>;

    // Nothing when the blob file cannot be opened or its index is refused (ArchonBlobIndex::read:
    // every entry must end within the file, also the ones the predicate leaves out). Of two entries
    // of one name the later is kept.
    [[nodiscard]] static std::unique_ptr<ArchonBlobFile> load(const ArchonName& name, Opener opener,
                                                              const Predicate& accept = {});

    [[nodiscard]] const ArchonName& name() const { return m_name; }
    [[nodiscard]] Index::const_iterator begin() const { return m_index.begin(); }
    [[nodiscard]] Index::const_iterator end() const { return m_index.end(); }

    // The packed file of that name, reporting `uri`; empty when the index lacks it or the blob file
    // cannot be opened again. A blob file that has shrunk since it loaded clips the window to what it
    // still holds.
    [[nodiscard]] std::shared_ptr<File> open(const URI& uri, const ArchonName& storedName) const;

private:
    ArchonBlobFile(ArchonName name, Opener opener) : m_name(std::move(name)), m_opener(std::move(opener)) {}

    ArchonName m_name;
    Index m_index;
    Opener m_opener;
};

}  // namespace engine
