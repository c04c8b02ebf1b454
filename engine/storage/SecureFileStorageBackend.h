#pragma once
// A store over one digest-protected file (SecureFileBackendData.h): the same operations, dirty flag
// and flush rule as FileStorageBackend. An edited file comes back as an empty store, and is kept aside.

#include <string>

#include "engine/storage/FileStorageBackend.h"

namespace engine::storage {

class SecureFileStorageBackend : public FileStorageBackend {
public:
    // saltPreset selects the salt (SaltSettings::fromPreset); the program uses 1.
    SecureFileStorageBackend(const std::string& name, bool absolutePath, int saltPreset);
};

}  // namespace engine::storage
