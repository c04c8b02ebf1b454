/*
 * Loads a signed property list into memory and writes it back signed again. The constructor reads
 * and parses the file and hands the root dictionary to verifies, which rebuilds the signed bytes
 * and compares digests; the properties are taken over after that succeeds. flush runs the other
 * way: it builds the same canonical bytes from the current properties, signs them and writes the
 * XML. Both directions get their key from installKey, which may create it, and both must go
 * through canonicalBytes, since any difference in encoding makes a file unreadable to the next
 * run.
 */
#include "shell/identity/KRSecurePropertyList.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/dbg/Print.h"
#include "os/plist/PropertyListSerialization.h"
#include "platform/crypto/Digest.h"
#include "platform/crypto/Hmac.h"
#include "platform/filesystem/FileSystemiOS.h"
#include "platform/serialization/secure_binary/SecureKeys.h"

namespace {

namespace fsys = platform::filesystem;
using os::plist::Array;
using os::plist::Data;
using os::plist::Date;
using os::plist::Dictionary;
using os::plist::Value;

using Key = std::array<std::uint8_t, 32>;

constexpr const char* kCanonicalLabel = "KRSecurePropertyList/2";

// Shifts the value out byte by byte, lowest first, so the result doesn't depend on the machine's
// byte order: 0x0102 gives 02 01 and then six zero bytes.
void appendU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void appendBytes(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void appendDouble(std::vector<std::uint8_t>& out, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendU64(out, bits);
}

// Encodes a value recursively. Tags and lengths keep neighbouring fields from running together:
// {"a": "bc"} and {"ab": "c"} hold the same letters but differ in their length fields. The entry
// order is the dictionary's own iteration order, so signing and verifying agree only while that
// order is the same for equal contents.
void appendCanonical(std::vector<std::uint8_t>& out, const Value& value) {
    if (const auto* dictionary = value.get<Dictionary>()) {
        out.push_back('d');
        appendU64(out, dictionary->size());
        for (const auto& [key, item] : *dictionary) {
            appendU64(out, key.size());
            appendBytes(out, key.data(), key.size());
            appendCanonical(out, item);
        }
    } else if (const auto* array = value.get<Array>()) {
        out.push_back('a');
        appendU64(out, array->size());
        for (const Value& item : *array) {
            appendCanonical(out, item);
        }
    } else if (const auto* text = value.get<std::string>()) {
        out.push_back('s');
        appendU64(out, text->size());
        appendBytes(out, text->data(), text->size());
    } else if (const auto* data = value.get<Data>()) {
        out.push_back('b');
        appendU64(out, data->size());
        appendBytes(out, data->data(), data->size());
    } else if (const auto* integer = value.get<std::int64_t>()) {
        out.push_back('i');
        // The cast keeps the two's complement bits, so -1 is appended as eight FF bytes.
        appendU64(out, static_cast<std::uint64_t>(*integer));
    } else if (const auto* real = value.get<double>()) {
        out.push_back('r');
        appendDouble(out, *real);
    } else if (const auto* date = value.get<Date>()) {
        out.push_back('D');
        appendDouble(out, date->seconds);
    } else if (const auto* flag = value.get<bool>()) {
        out.push_back(*flag ? 't' : 'f');
    }
}

[[nodiscard]] std::vector<std::uint8_t> canonicalBytes(std::int64_t timestamp, const Dictionary& data) {
    std::vector<std::uint8_t> out;
    // The label is added without its terminating zero. Changing it, or anything in the encoding
    // after it, makes existing keyed files fail to verify.
    appendBytes(out, kCanonicalLabel, std::strlen(kCanonicalLabel));
    appendU64(out, static_cast<std::uint64_t>(timestamp));
    appendCanonical(out, Value(data));
    return out;
}

// The UTF-16 code units of UTF-8 text, for the order the earlier form sorted its keys in. Bytes that
// are no UTF-8 count as one unit each.
[[nodiscard]] std::u16string utf16Units(const std::string& text) {
    std::u16string units;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the sequence length; 0 marks a byte that cannot
        // start a sequence, such as 0x80. A sequence cut off by the end of the text also takes the
        // single-unit path below, which keeps the reads inside the string.
        const int length = lead < 0x80         ? 1
                           : lead >> 5 == 0x6  ? 2
                           : lead >> 4 == 0xE  ? 3
                           : lead >> 3 == 0x1E ? 4
                                               : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            units.push_back(lead);
            ++i;
            continue;
        }
        // The mask drops the length bits of the lead byte. For C3 A9 the length is 2, so 0xC3 &
        // 0x1F is 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
        std::uint32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (codePoint >= 0x10000) {
            // Code points past 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
            // giving 0xD83D and 0xDE00.
            codePoint -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(codePoint));
        }
        i += static_cast<std::size_t>(length);
    }
    return units;
}

// Gathers the bytes the earlier checksum covered, recursing into nested dictionaries, each sorted
// on its own. No tag or length is added, so these bytes must stay separate from the canonical
// encoding.
void appendLegacyPropertyBytes(std::vector<std::uint8_t>& out, const Dictionary& dictionary) {
    std::vector<std::pair<std::u16string, const Value*>> entries;
    entries.reserve(dictionary.size());
    for (const auto& [key, value] : dictionary) {
        entries.emplace_back(utf16Units(key), &value);
    }
    // UTF-16 order can differ from byte order: U+1F600 starts with unit 0xD83D and sorts before
    // U+FF5E, while in UTF-8 its first byte F0 sorts after EF. Hashing in the dictionary's byte
    // order would reject old files with such keys.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : entries) {
        const Value& value = *entry.second;
        if (const auto* nested = value.get<Dictionary>()) {
            appendLegacyPropertyBytes(out, *nested);
        } else if (const auto* integer = value.get<std::int64_t>()) {
            appendU64(out, static_cast<std::uint64_t>(*integer));
        } else if (const auto* real = value.get<double>()) {
            appendDouble(out, *real);
        } else if (const auto* flag = value.get<bool>()) {
            out.push_back(*flag ? 1 : 0);
        } else if (const auto* text = value.get<std::string>()) {
            appendBytes(out, text->data(), text->size());
        } else if (const auto* data = value.get<Data>()) {
            appendBytes(out, data->data(), data->size());
        }
    }
}

[[nodiscard]] bool legacyChecksumMatches(const Dictionary& data, std::int64_t timestamp,
                                         const Data& checksum) {
    // The length check comes first because the comparison at the end reads a whole digest's worth
    // of bytes from `checksum`.
    if (timestamp < 0 || checksum.size() != platform::crypto::md5DigestLength()) {
        return false;
    }
    const std::vector<std::uint8_t> table = platform::serialization::SecureKeys::get(
        KRSecurePropertyList::kSaltTableSetting, KRSecurePropertyList::builtinSaltTable());
    // The largest offset is 1023 and 256 bytes are read from there, so the table needs 1023 + 256
    // = 1279 bytes. A shorter table from the settings would be read past its end.
    if (table.size() < KRSecurePropertyList::kSaltModulus - 1 + KRSecurePropertyList::kSaltLength) {
        dbg::print("KRSecurePropertyList::read - WARNING - the salt table is shorter than %u bytes",
                   KRSecurePropertyList::kSaltModulus - 1 + KRSecurePropertyList::kSaltLength);
        return false;
    }
    std::vector<std::uint8_t> input;
    appendLegacyPropertyBytes(input, data);
    // A time stamp of 1500 gives offset 476, so table bytes 476 to 731 follow the property bytes.
    const std::size_t offset = static_cast<std::uint64_t>(timestamp) % KRSecurePropertyList::kSaltModulus;
    appendBytes(input, table.data() + offset, KRSecurePropertyList::kSaltLength);
    const auto digest = platform::crypto::md5(input.data(), input.size());
    return platform::crypto::constantTimeEqual(digest.data(), checksum.data(), digest.size());
}

// Reads the key file; false when it is missing or unreadable, or not exactly 32 bytes.
[[nodiscard]] bool readKey(const std::string& path, Key& key) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, which then
    // counts as an unreadable key.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    // One byte more than a key, so that a file that is too long shows up as 33 bytes read instead
    // of passing as a 32-byte key.
    std::array<std::uint8_t, 33> buffer{};
    std::size_t filled = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        // A read interrupted by a signal is tried again; end of file and other errors end the
        // loop, and the size check below decides.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
        if (filled == buffer.size()) {
            break;
        }
    }
    ::close(fd);
    if (filled != key.size()) {
        return false;
    }
    std::copy_n(buffer.begin(), key.size(), key.begin());
    return true;
}

// A new key, written to a private file of its own and then linked to the key's name, so that of two
// programs making one at once the first wins and the other reads it.
[[nodiscard]] bool createKey(const std::string& path, Key& key) {
    if (!platform::crypto::secureRandomBytes(key.data(), key.size())) {
        return false;
    }
    // mkstemp replaces the six X characters in place, so the string holds the real file name
    // afterwards. Being in the same folder keeps it on the same file system, which link requires.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    // The key must be complete and synced before it gets its final name, so that another program
    // cannot read part of it. A short write counts as failure.
    const bool written = ::fchmod(fd, 0600) == 0 &&
                         ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                         ::fsync(fd) == 0;
    ::close(fd);
    // link fails when the name exists, where rename would replace the other program's key and
    // leave files signed with it unverifiable.
    const bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
    // Saved at once because the unlink that follows may change errno.
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (linked) {
        return true;
    }
    // EEXIST means another program's key came first; readKey then overwrites the bytes generated
    // here, so the caller uses the shared key.
    return written && linkError == EEXIST && readKey(path, key);
}

// The install's key, made when there is none. A key file of the wrong size is set aside, since
// nothing it signed could verify.
[[nodiscard]] std::optional<Key> installKey() {
    const std::string path = KRSecurePropertyList::keyPath();
    Key key{};
    if (readKey(path, key)) {
        return key;
    }
    const fsys::FileSystemiOS fs;
    // The bad file has to leave the name free: otherwise link in createKey would fail with EEXIST
    // and reading the same file would fail again.
    if (fs.exists(path)) {
        dbg::print(
            "KRSecurePropertyList::installKey - WARNING - the key file '%s' is unreadable; it is set "
            "aside as '%s.rejected'",
            path.c_str(), path.c_str());
        (void)fs.rename(path, path + ".rejected");
    }
    (void)fs.createDirectory(fs.getDataPath(), true);
    if (createKey(path, key)) {
        return key;
    }
    dbg::print("KRSecurePropertyList::installKey - WARNING - no key could be made at '%s'", path.c_str());
    return std::nullopt;
}

// Accepts a real as well as an integer, cutting the fraction: 12.9 becomes 12. The bounds lie
// within the range of std::int64_t, so the cast is defined, and NaN fails both comparisons.
[[nodiscard]] std::optional<std::int64_t> timestampOf(const Value& value) {
    if (const auto* integer = value.get<std::int64_t>()) {
        return *integer;
    }
    if (const auto* real = value.get<double>()) {
        if (*real >= -9.2e18 && *real <= 9.2e18) {
            return static_cast<std::int64_t>(*real);
        }
    }
    return std::nullopt;
}

}  // namespace

KRSecurePropertyList::KRSecurePropertyList(std::string path) : m_path(std::move(path)) {
    const fsys::FileSystemiOS fs;
    std::vector<std::uint8_t> bytes;
    const int result = fs.readFile(m_path, bytes);
    // A missing file is the ordinary first run: no warning, and the source stays NoFile.
    if (result == fsys::ResultNotFound) {
        return;
    }
    // Set before parsing so that each early return below leaves Rejected; verifies replaces it on
    // success.
    m_source = Source::Rejected;
    std::string error;
    const auto root = result == fsys::ResultOk
                          ? os::plist::PropertyListSerialization::read(bytes.data(), bytes.size(), error)
                          : std::nullopt;
    const Dictionary* const entries = root ? root->get<Dictionary>() : nullptr;
    if (entries == nullptr) {
        dbg::print("KRSecurePropertyList::read - WARNING - '%s' is no property list: %s", m_path.c_str(),
                   error.empty() ? "not a dictionary" : error.c_str());
        return;
    }
    Dictionary data;
    if (!verifies(*entries, data)) {
        dbg::print("KRSecurePropertyList::read - WARNING - '%s' did not verify; it reads as empty",
                   m_path.c_str());
        return;
    }
    m_properties = std::move(data);
}

// Checks the root's entries and fills `data` only on success, setting m_source to the form that
// matched. "hmac" takes precedence: when it is present, a failure there is final and "checksum" is
// not consulted.
bool KRSecurePropertyList::verifies(const Dictionary& root, Dictionary& data) {
    const auto find = [&root](const char* name) -> const Value* {
        const auto found = root.find(name);
        return found == root.end() ? nullptr : &found->second;
    };
    const Value* const dataValue = find("data");
    const Value* const stamp = find("ts");
    if (dataValue == nullptr || !dataValue->is<Dictionary>() || stamp == nullptr) {
        return false;
    }
    const auto timestamp = timestampOf(*stamp);
    if (!timestamp) {
        return false;
    }
    const Dictionary& properties = *dataValue->get<Dictionary>();
    if (const Value* const mac = find("hmac")) {
        const auto* const expected = mac->get<Data>();
        // This may make a new key while reading. A file signed under a lost key then fails the
        // comparison and reads as empty.
        const auto key = installKey();
        if (expected == nullptr || expected->size() != 32 || !key) {
            return false;
        }
        // The MAC covers the time stamp too, so editing "ts" alone makes the file fail.
        const std::vector<std::uint8_t> canonical = canonicalBytes(*timestamp, properties);
        const auto computed =
            platform::crypto::hmacSha256(key->data(), key->size(), canonical.data(), canonical.size());
        if (!computed ||
            !platform::crypto::constantTimeEqual(computed->data(), expected->data(), computed->size())) {
            return false;
        }
        m_source = Source::KeyedForm;
    } else if (const Value* const checksum = find("checksum")) {
        const auto* const expected = checksum->get<Data>();
        if (expected == nullptr || !legacyChecksumMatches(properties, *timestamp, *expected)) {
            return false;
        }
        m_source = Source::LegacyForm;
    } else {
        return false;
    }
    data = properties;
    return true;
}

// Signs and writes in that order, and returns before touching the file when the key or the HMAC is
// missing. The same `timestamp` must go into the signed bytes and into "ts", or the next read
// would reject the file.
bool KRSecurePropertyList::flush() {
    const auto key = installKey();
    if (!key) {
        dbg::print("KRSecurePropertyList::flush - WARNING - '%s' is not written: there is no key",
                   m_path.c_str());
        return false;
    }
    const auto timestamp = static_cast<std::int64_t>(std::time(nullptr));
    const std::vector<std::uint8_t> canonical = canonicalBytes(timestamp, m_properties);
    const auto mac =
        platform::crypto::hmacSha256(key->data(), key->size(), canonical.data(), canonical.size());
    if (!mac) {
        dbg::print("KRSecurePropertyList::flush - WARNING - '%s' is not written: no HMAC", m_path.c_str());
        return false;
    }
    const Dictionary root{
        {"data", m_properties}, {"ts", timestamp}, {"hmac", Data(mac->begin(), mac->end())}};
    const std::string text = os::plist::PropertyListSerialization::writeXML(root);
    const fsys::FileSystemiOS fs;
    const std::string folder = fsys::getParentPath(fs, m_path);
    if (!folder.empty() && !fs.exists(folder)) {
        (void)fs.createDirectory(folder, true);
    }
    const int result = fs.writeFile(m_path, text.data(), static_cast<unsigned>(text.size()));
    if (result != fsys::ResultOk) {
        dbg::print("KRSecurePropertyList::flush - WARNING - '%s' could not be written (error %d)",
                   m_path.c_str(), result);
        return false;
    }
    return true;
}

// Changes memory only; the file keeps its old contents until flush.
void KRSecurePropertyList::replaceStore(const Dictionary& dictionary) {
    m_properties = dictionary;
}

// Asks the file system on each call, so changes not yet flushed don't show. Nanoseconds are
// converted to the clock's own tick, which may be coarser.
std::optional<std::chrono::system_clock::time_point> KRSecurePropertyList::lastModified() const {
    struct stat status {};
    if (::stat(m_path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return std::chrono::system_clock::time_point(
        std::chrono::seconds(status.st_mtim.tv_sec) +
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

// Hashes a 10-byte label and a 4-byte little-endian counter per block. Each digest gives 32 bytes,
// so 40 rounds make 1280 and the resize trims them to 1279. Changing the label or the counter's
// layout would stop earlier-form files that rely on this table from verifying.
std::vector<std::uint8_t> KRSecurePropertyList::builtinSaltTable() {
    // SHA-256 in counter mode over a fixed label: reproducible, and no table to carry in the source.
    std::vector<std::uint8_t> table;
    const std::size_t size = kSaltModulus - 1 + kSaltLength;
    for (std::uint32_t counter = 0; table.size() < size; ++counter) {
        std::vector<std::uint8_t> block = {'K', 'R', 'S', 'P', 'L', ' ', 's', 'a', 'l', 't'};
        for (int i = 0; i < 4; ++i) {
            block.push_back(static_cast<std::uint8_t>(counter >> (8 * i)));
        }
        const auto digest = platform::crypto::sha256(block.data(), block.size());
        table.insert(table.end(), digest.begin(), digest.end());
    }
    table.resize(size);
    return table;
}

std::string KRSecurePropertyList::keyPath() {
    const fsys::FileSystemiOS fs;
    return fsys::joinPath(fs, fs.getDataPath(), kKeyFileName);
}
