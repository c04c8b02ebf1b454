#pragma once
// A file whose bytes are held in memory, for readers tested or fuzzed without the file system, and
// the whole text of any file.

#include <memory>
#include <string>

#include "engine/files/File.h"

namespace kr::test {

class MemoryFile : public engine::File {
    KR_CLASS(MemoryFile, engine::File)

    explicit MemoryFile(std::string bytes, engine::URI uri = engine::URI());

    [[nodiscard]] const engine::URI& getURI() const override { return m_uri; }
    void readAll(std::vector<std::uint8_t>& out) override;
    void readAll(std::string& out) override;
    [[nodiscard]] std::int32_t read(std::int32_t offset, void* buffer, std::int32_t count) override;
    [[nodiscard]] std::int32_t getSize() override { return static_cast<std::int32_t>(m_bytes.size()); }

private:
    std::string m_bytes;
    engine::URI m_uri;
};

// The whole file as text; empty for no file.
[[nodiscard]] std::string contentsOf(const std::shared_ptr<engine::File>& file);

}  // namespace kr::test
