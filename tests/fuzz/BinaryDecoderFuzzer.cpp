// Binary records as saved files bring them: the plain form read field by field in an order the input
// chooses, then the secure form verified and read the same way.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/serialization/binary/BinaryDecoder.h"
#include "platform/serialization/secure_binary/SecureBinaryDecoder.h"

namespace {

// Reads fields until the decoder fails, each of the type the next input byte names.
void readAll(platform::serialization::Decoder& decoder, const std::vector<std::uint8_t>& script) {
    for (const std::uint8_t op : script) {
        if (decoder.failed()) {
            return;
        }
        switch (op % 12) {
            case 0:
                (void)decoder.decodeInt8();
                break;
            case 1:
                (void)decoder.decodeUInt8();
                break;
            case 2:
                (void)decoder.decodeInt16();
                break;
            case 3:
                (void)decoder.decodeUInt16();
                break;
            case 4:
                (void)decoder.decodeInt32();
                break;
            case 5:
                (void)decoder.decodeUInt32();
                break;
            case 6:
                (void)decoder.decodeInt64();
                break;
            case 7:
                (void)decoder.decodeUInt64();
                break;
            case 8:
                (void)decoder.decodeFloat();
                break;
            case 9:
                (void)decoder.decodeDouble();
                break;
            case 10:
                (void)decoder.decodeString();
                break;
            default:
                (void)decoder.decodeBytes();
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    // The first bytes double as the order of reads, so that the fuzzer steers both.
    const std::vector<std::uint8_t> script(bytes.begin(),
                                           bytes.begin() + static_cast<long>(size < 32 ? size : 32));
    platform::serialization::BinaryDecoder plain(bytes);
    readAll(plain, script);
    plain.rewind();
    readAll(plain, script);

    platform::serialization::SecureBinaryDecoder secure(bytes);
    (void)secure.verify(std::vector<std::uint8_t>{1, 2, 3, 4});
    readAll(secure, script);
    return 0;
}
