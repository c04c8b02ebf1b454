/*
 * Hands the base store a fully built SecureFileBackendData, so the load made there already has its
 * salt to verify with.
 */
#include "engine/storage/SecureFileStorageBackend.h"

#include <memory>

#include "engine/storage/SecureFileBackendData.h"

namespace engine::storage {

SecureFileStorageBackend::SecureFileStorageBackend(const std::string& name, bool absolutePath, int saltPreset)
    : FileStorageBackend(std::make_unique<SecureFileBackendData>(name, absolutePath, saltPreset)) {}

}  // namespace engine::storage
