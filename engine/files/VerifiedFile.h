#pragma once
// The bytes of a file as its database's security provider read and checked them, handed out in
// place of the stored file: what is used is exactly what was checked, even if the storage changes
// afterwards. Only a provider that checked the content makes one, so a file of this class is known
// to be verified.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/files/File.h"

namespace engine {

class VerifiedFile : public File {
    KR_CLASS(VerifiedFile, File)

    VerifiedFile(URI uri, std::vector<std::uint8_t> bytes);

    [[nodiscard]] const URI& getURI() const override { return m_uri; }
    void readAll(std::vector<std::uint8_t>& out) override { out = m_bytes; }
    void readAll(std::string& out) override { out.assign(m_bytes.begin(), m_bytes.end()); }
    [[nodiscard]] std::int32_t read(std::int32_t offset, void* buffer, std::int32_t count) override;
    [[nodiscard]] std::int32_t getSize() override { return static_cast<std::int32_t>(m_bytes.size()); }

private:
    URI m_uri;
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace engine
