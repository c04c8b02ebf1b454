#pragma once
// The file behind a secure store: one serialised engine.serialization.protobuf.SecureStorage message
// (engine/serialization/protobuf/storage.proto), whose payload is the serialised Storage and whose
// digest is MD5 over the payload followed by a slice of the salt table (SaltSettings.h) chosen by
// the seed, the write time in seconds. A file whose digest does not match gives an empty store and
// is set aside, as every rejected file is (FileBackendData.h).

#include <cstdint>
#include <string>

#include "engine/storage/FileBackendData.h"
#include "engine/storage/SaltSettings.h"

namespace engine::storage {

class SecureFileBackendData : public FileBackendData {
public:
    SecureFileBackendData(const std::string& name, bool absolutePath, int saltPreset);

    void load() override;
    [[nodiscard]] bool flush() override;

    [[nodiscard]] const SaltSettings& salt() const { return m_salt; }

private:
    SaltSettings m_salt;
};

}  // namespace engine::storage
