#pragma once
// A byte range of another file presented as a file of its own: the asset database packs many assets
// into one blob file and hands out such windows. The window keeps its parent alive.

#include <memory>

#include "engine/files/File.h"

namespace engine {

class FileSubsetAdaptor : public File {
    KR_CLASS(FileSubsetAdaptor, File)

    // A window with a negative offset or length is empty.
    FileSubsetAdaptor(std::shared_ptr<File> parent, URI uri, std::int32_t offset, std::int32_t length);

    [[nodiscard]] const URI& getURI() const override { return m_uri; }
    void readAll(std::vector<std::uint8_t>& out) override;
    void readAll(std::string& out) override;
    // Offsets are relative to the window; nothing past the window's end is read.
    [[nodiscard]] std::int32_t read(std::int32_t offset, void* buffer, std::int32_t count) override;
    [[nodiscard]] std::int32_t getSize() override { return m_length; }

private:
    template <class Bytes>
    void readWhole(Bytes& out);

    std::shared_ptr<File> m_parent;
    URI m_uri;
    std::int32_t m_offset;
    std::int32_t m_length;
};

}  // namespace engine
