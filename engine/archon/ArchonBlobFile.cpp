/*
 * Loads a blob file's index into a map by name and opens entries as windows of that file. The
 * opener given to load is kept, since open calls it again for each window.
 */
#include "engine/archon/ArchonBlobFile.h"

#include <algorithm>

#include "engine/archon/ArchonBlobIndex.h"
#include "engine/core/dbg/Print.h"
#include "engine/files/FileSubsetAdaptor.h"

namespace engine {

std::unique_ptr<ArchonBlobFile> ArchonBlobFile::load(const ArchonName& name, Opener opener,
                                                     const Predicate& accept) {
    // An empty opener is handled like a file that cannot be opened.
    const std::shared_ptr<File> file = opener ? opener(URI(), name.get()) : nullptr;
    if (!file) {
        dbg::print("ArchonBlobFile::load - WARNING - the blob file '%s' cannot be opened",
                   name.get().c_str());
        return nullptr;
    }
    const std::optional<ArchonBlobIndex> index = ArchonBlobIndex::read(*file, name.get());
    if (!index) {
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique; the opener is moved here,
    // after its last use in load.
    std::unique_ptr<ArchonBlobFile> blob(new ArchonBlobFile(name, std::move(opener)));
    for (const ArchonBlobIndex::Entry& entry : index->entries()) {
        const ArchonName entryName(entry.name);
        if (!accept || accept(entryName)) {
            // Assigning through operator[] lets a later entry replace an earlier one of the same
            // name.
            blob->m_index[entryName] = Entry{entry.offset, entry.size};
        }
    }
    return blob;
}

std::shared_ptr<File> ArchonBlobFile::open(const URI& uri, const ArchonName& storedName) const {
    const auto found = m_index.find(storedName);
    if (found == m_index.end()) {
        return nullptr;
    }
    std::shared_ptr<File> file = m_opener(URI(), m_name.get());
    if (!file) {
        return nullptr;
    }
    // The index was checked against the file's size when it loaded; the file may have changed since.
    const std::int64_t available =
        std::max<std::int64_t>(0, std::int64_t{file->getSize()} - found->second.offset);
    // For an entry at offset 100 of size 50, a file now 120 bytes long leaves a window of 20, and
    // one of 90 bytes a window of 0.
    const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(found->second.size, available));
    return std::make_shared<FileSubsetAdaptor>(std::move(file), uri,
                                               static_cast<std::int32_t>(found->second.offset), length);
}

}  // namespace engine
