#pragma once
// The readable file every loader reads asset bytes through. Files are handed out as
// std::shared_ptr<File>; the last holder's release closes the file.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/URI.h"
#include "engine/core/casting/ClassInfo.h"

namespace engine {

class File : public class_base {
    KR_CLASS(File, class_base)

    [[nodiscard]] virtual const URI& getURI() const = 0;
    // The whole file; empty when the file cannot be read whole.
    virtual void readAll(std::vector<std::uint8_t>& out) = 0;
    virtual void readAll(std::string& out) = 0;
    // Up to count bytes from offset; returns how many arrived.
    [[nodiscard]] virtual std::int32_t read(std::int32_t offset, void* buffer, std::int32_t count) = 0;
    // Size in bytes; 0 when unknown.
    [[nodiscard]] virtual std::int32_t getSize() = 0;
};

}  // namespace engine
