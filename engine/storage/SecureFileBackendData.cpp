/*
 * Wraps the serialised store in a signed message and unwraps it again. load checks the digest over
 * the payload bytes and only then parses them into m_storage; flush serialises m_storage, signs
 * those bytes and writes the whole message. Both go through m_salt, so loading needs the same salt
 * bytes that signed the file.
 */
#include "engine/storage/SecureFileBackendData.h"

#include <chrono>
#include <vector>

#include "engine/core/dbg/Print.h"
#include "engine/serialization/Serialization.h"
#include "platform/crypto/Digest.h"

namespace engine::storage {

namespace {

namespace pb = serialization::protobuf;

// Whole seconds since 1970 as a signed 32-bit number, sign-extended: the seed files have always held.
// Only its low 32 bits are ever read back.
[[nodiscard]] std::uint64_t currentSeed() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // A count of 2147483648 becomes 0xFFFFFFFF80000000; SaltSettings::digest takes the low half
    // unsigned, so the sign bits do not move the slice.
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds.count()));
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(low));
}

}  // namespace

SecureFileBackendData::SecureFileBackendData(const std::string& name, bool absolutePath, int saltPreset)
    : FileBackendData(name, absolutePath), m_salt(SaltSettings::fromPreset(saltPreset)) {}

void SecureFileBackendData::load() {
    std::vector<std::uint8_t> bytes;
    if (!readExisting(bytes)) {
        return;
    }
    pb::SecureStorage secure;
    if (!serialization::parseFromArray(secure, bytes.data(), static_cast<int>(bytes.size()))) {
        dbg::print("SecureFileBackendData: Load failed -- unable to read existing file.");
        setAside();
        return;
    }
    const std::optional<SaltSettings::Digest> expected = m_salt.digest(secure.payload(), secure.seed());
    // The length is checked first because the comparison is told to cover expected->size() bytes
    // on both sides. Without a usable salt, expected is empty and the file is rejected like one
    // with a wrong digest.
    if (!expected || secure.digest().size() != expected->size() ||
        !platform::crypto::constantTimeEqual(secure.digest().data(), expected->data(), expected->size())) {
        dbg::print("SecureFileBackendData: Load failed -- checksum failed, bailing.");
        setAside();
        return;
    }
    const auto* payload = reinterpret_cast<const std::uint8_t*>(secure.payload().data());
    const auto size = static_cast<int>(secure.payload().size());
    // This branch does not return, so what recover leaves in m_storage also passes through
    // dropUnknownFields.
    if (!serialization::parseFromArray(m_storage, payload, size)) {
        dbg::print("SecureFileBackendData: Load failed -- unable to read secured data.");
        setAside();
        recover(payload, size, m_storage);
    }
    dropUnknownFields(m_storage);
}

bool SecureFileBackendData::flush() {
    pb::SecureStorage secure;
    if (!serialization::serializeToString(m_storage, *secure.mutable_payload())) {
        dbg::print("SecureFileBackendData: Flush failed -- unable to serialize data.");
        return false;
    }
    // Read once: the digest and the stored seed must share one value, or the next load could pick
    // another slice and reject the file.
    const std::uint64_t seed = currentSeed();
    const std::optional<SaltSettings::Digest> digest = m_salt.digest(secure.payload(), seed);
    if (!digest) {
        dbg::print("SecureFileBackendData::flush - WARNING - no usable salt to sign %s with; nothing written",
                   path().c_str());
        return false;
    }
    secure.set_seed(seed);
    secure.set_digest(digest->data(), digest->size());
    std::string bytes;
    if (!serialization::serializeToString(secure, bytes)) {
        dbg::print("FileStorageBackend: Flush failed -- unable to serialize protobuf.");
        return false;
    }
    return writeWhole(bytes);
}

}  // namespace engine::storage
