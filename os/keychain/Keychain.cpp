#include "os/keychain/Keychain.h"

#include <algorithm>
#include <utility>

#include "platform/filesystem/FileSystemiOS.h"
#include "platform/serialization/binary/BinaryDecoder.h"
#include "platform/serialization/binary/BinaryEncoder.h"

namespace os::keychain {

namespace {

constexpr std::uint32_t kFormatVersion = 1;

namespace fsys = platform::filesystem;

[[nodiscard]] bool matches(const Item& item, const Query& query) {
    return item.generic == query.generic && (!query.accessGroup || item.accessGroup == query.accessGroup);
}

}  // namespace

Keychain::Keychain(std::string path) : m_path(std::move(path)) {}

Keychain Keychain::standard() {
    const fsys::FileSystemiOS fs;
    return Keychain(fsys::joinPath(fs, fs.getDataPath(), "keychain"));
}

int Keychain::load(std::vector<Item>& items) const {
    items.clear();
    const fsys::FileSystemiOS fs;
    Bytes bytes;
    const int result = fs.readFile(m_path, bytes);
    if (result == fsys::ResultNotFound || (result == fsys::ResultOk && bytes.empty())) {
        return StatusSuccess;
    }
    if (result != fsys::ResultOk) {
        return StatusIO;
    }
    platform::serialization::BinaryDecoder decoder(bytes);
    if (decoder.decodeUInt32() != kFormatVersion) {
        return StatusDecode;
    }
    const std::uint32_t count = decoder.decodeUInt32();
    // Each item takes at least 13 bytes, which bounds what a bad count can make us reserve.
    if (decoder.failed() || count > decoder.remaining() / 13) {
        return StatusDecode;
    }
    items.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Item item;
        item.generic = decoder.decodeBytes();
        const std::uint8_t hasGroup = decoder.decodeUInt8();
        Bytes group = decoder.decodeBytes();
        if (hasGroup == 1) {
            item.accessGroup = std::move(group);
        }
        item.data = decoder.decodeBytes();
        if (decoder.failed() || hasGroup > 1) {
            items.clear();
            return StatusDecode;
        }
        items.push_back(std::move(item));
    }
    return StatusSuccess;
}

int Keychain::store(const std::vector<Item>& items) const {
    platform::serialization::BinaryEncoder encoder;
    encoder.encodeUInt32(kFormatVersion);
    encoder.encodeUInt32(static_cast<std::uint32_t>(items.size()));
    for (const Item& item : items) {
        encoder.encodeBytes(item.generic);
        encoder.encodeUInt8(item.accessGroup ? 1 : 0);
        encoder.encodeBytes(item.accessGroup ? *item.accessGroup : Bytes());
        encoder.encodeBytes(item.data);
    }
    const fsys::FileSystemiOS fs;
    const Bytes& bytes = encoder.getBuffer();
    return fsys::writePrivateFile(fs, m_path, bytes.data(), static_cast<unsigned>(bytes.size())) ==
                   fsys::ResultOk
               ? StatusSuccess
               : StatusIO;
}

int Keychain::add(const Item& item) const {
    std::vector<Item> items;
    if (const int result = load(items); result != StatusSuccess) {
        return result;
    }
    const bool duplicate = std::any_of(items.begin(), items.end(), [&](const Item& existing) {
        return existing.generic == item.generic && existing.accessGroup == item.accessGroup;
    });
    if (duplicate) {
        return StatusDuplicateItem;
    }
    items.push_back(item);
    return store(items);
}

int Keychain::copyMatching(const Query& query, Bytes& data) const {
    std::vector<Item> items;
    if (const int result = load(items); result != StatusSuccess) {
        return result;
    }
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const Item& item) { return matches(item, query); });
    if (found == items.end()) {
        return StatusItemNotFound;
    }
    data = found->data;
    return StatusSuccess;
}

int Keychain::update(const Query& query, const Bytes& data) const {
    std::vector<Item> items;
    if (const int result = load(items); result != StatusSuccess) {
        return result;
    }
    bool found = false;
    for (Item& item : items) {
        if (matches(item, query)) {
            item.data = data;
            found = true;
        }
    }
    return found ? store(items) : StatusItemNotFound;
}

int Keychain::remove(const Query& query) const {
    std::vector<Item> items;
    if (const int result = load(items); result != StatusSuccess) {
        return result;
    }
    const auto kept =
        std::remove_if(items.begin(), items.end(), [&](const Item& item) { return matches(item, query); });
    if (kept == items.end()) {
        return StatusItemNotFound;
    }
    items.erase(kept, items.end());
    return store(items);
}

}  // namespace os::keychain
