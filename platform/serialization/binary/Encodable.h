#pragma once

#include "platform/serialization/binary/Decoder.h"
#include "platform/serialization/binary/Encoder.h"

namespace platform::serialization {

// A record that writes its fields to an encoder and reads them back, in the same fixed order.
class Encodable {
public:
    virtual ~Encodable() = default;

    virtual void encode(Encoder& encoder) const = 0;
    virtual void decode(Decoder& decoder) = 0;

protected:
    Encodable() = default;
    Encodable(const Encodable&) = default;
    Encodable& operator=(const Encodable&) = default;
};

}  // namespace platform::serialization
