#pragma once
// Decides, file by file, whether a file that a database is about to hand out may be used. The
// registry keeps one per database name; a name without one accepts every file.

#include <memory>
#include <string>

#include "engine/files/File.h"

namespace engine {

class ArchonDbSecurityProvider {
public:
    ArchonDbSecurityProvider() = default;
    ArchonDbSecurityProvider(const ArchonDbSecurityProvider&) = delete;
    ArchonDbSecurityProvider& operator=(const ArchonDbSecurityProvider&) = delete;
    virtual ~ArchonDbSecurityProvider() = default;

    // storedName is the asset's stored name, never a symbolic one. True: the file may be used. A
    // provider that reads the file to check it replaces `file` with the bytes it checked
    // (VerifiedFile), so that the caller never reads the storage again after the check.
    [[nodiscard]] virtual bool validate(const std::string& storedName, std::shared_ptr<File>& file) = 0;
};

}  // namespace engine
