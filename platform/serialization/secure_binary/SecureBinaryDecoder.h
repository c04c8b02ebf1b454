#pragma once
// Reads secure binary records (format in SecureBinaryEncoder.h). Verify first; read only when the
// file verifies.

#include <cstdint>
#include <vector>

#include "platform/serialization/binary/BinaryDecoder.h"

namespace platform::serialization {

class SecureBinaryDecoder : public BinaryDecoder {
public:
    // The cursor starts at the first payload byte (at the end of data shorter than the header).
    explicit SecureBinaryDecoder(const std::vector<std::uint8_t>& data);

    // True when the stored digest matches the key and the rest of the file. A file with no payload
    // never verifies. Does not move the cursor.
    [[nodiscard]] bool verify(const void* key, unsigned int keyLength) const;
    [[nodiscard]] bool verify(const std::vector<std::uint8_t>& key) const;

    // Back to the first payload byte.
    void rewind() override;
};

}  // namespace platform::serialization
