// Purchase record files as the Documents folder brings them: the input read as a whole file, and as a
// payload behind a header signed with the record key, so that the reader's decoding is reached too.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/crypto/Digest.h"
#include "platform/iap/InAppPurchaseServiceBase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> key = {'k', 'e', 'y'};
    const std::vector<std::uint8_t> file(data, data + size);
    platform::iap::PurchaseRecords records;
    (void)platform::iap::decodePurchaseRecords(file, key, records);

    constexpr unsigned int digestLength = platform::crypto::sha256DigestLength();
    // Sized once and filled in place (an insert behind the zeroed header trips a false array-bounds
    // warning of the optimiser).
    std::vector<std::uint8_t> signed_file(digestLength + 12 + size, 0);
    if (size > 0) {
        std::memcpy(signed_file.data() + digestLength + 12, data, size);
    }
    const platform::crypto::Sha256Pointer digest = platform::crypto::sha256Create();
    if (!digest) {
        return 0;
    }
    platform::crypto::sha256Update(*digest, key.data(), static_cast<unsigned int>(key.size()));
    platform::crypto::sha256Update(*digest, signed_file.data() + digestLength,
                                   static_cast<unsigned int>(signed_file.size() - digestLength));
    if (platform::crypto::sha256Final(signed_file.data(), digestLength, *digest)) {
        (void)platform::iap::decodePurchaseRecords(signed_file, key, records);
    }
    return 0;
}
