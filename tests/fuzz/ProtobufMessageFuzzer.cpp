// Every message of the engine's schemas as its readers get it, through serialization::parseFromArray:
// the first byte picks the message, the rest is the encoding. What parses must write and parse again.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/archon.pb.h"
#include "engine/serialization/protobuf/engine.pb.h"

namespace {

namespace pb = engine::serialization::protobuf;
namespace archon = engine::serialization::protobuf::archon;

std::unique_ptr<google::protobuf::MessageLite> make(std::uint8_t selector) {
    switch (selector % 12) {
        case 0:
            return std::make_unique<archon::ArchonDb>();
        case 1:
            return std::make_unique<archon::ArchonDb_Config>();
        case 2:
            return std::make_unique<archon::ArchonDb_ConfigBody>();
        case 3:
            return std::make_unique<archon::ArchonBlob>();
        case 4:
            return std::make_unique<archon::LocalizedStrings>();
        case 5:
            return std::make_unique<archon::LocalizedStyles>();
        case 6:
            return std::make_unique<archon::ArchonLocalBuildInfo>();
        case 7:
            return std::make_unique<pb::IndexedMesh>();
        case 8:
            return std::make_unique<pb::Dictionary>();
        case 9:
            return std::make_unique<pb::Variant>();
        case 10:
            return std::make_unique<pb::colorf>();
        default:
            return std::make_unique<pb::v2i>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto message = make(data[0]);
    const auto* bytes = data + 1;
    const int length = static_cast<int>(size - 1);
    if (!engine::serialization::parseFromArray(*message, bytes, length)) {
        return 0;
    }
    std::string written;
    if (!engine::serialization::serializeToString(*message, written)) {
        __builtin_trap();
    }
    const auto again = make(data[0]);
    if (!engine::serialization::parseFromArray(*again, written.data(), static_cast<int>(written.size()))) {
        __builtin_trap();
    }
    return 0;
}
