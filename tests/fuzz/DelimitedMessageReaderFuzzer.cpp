// Length-delimited records as manifests and body files hold them: the first byte's bits choose, record
// by record, between parsing a Config and skipping. The reader must never step outside the input.

#include <cstddef>
#include <cstdint>

#include "engine/serialization/DelimitedMessageReader.h"
#include "engine/serialization/protobuf/archon.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t choices = data[0];
    engine::serialization::DelimitedMessageReader reader(data + 1, size - 1);
    engine::serialization::protobuf::archon::ArchonDb_Config config;
    for (int record = 0; !reader.atEnd() && !reader.failed(); ++record) {
        const std::size_t before = reader.position();
        const bool parse = ((choices >> (record % 8)) & 1) != 0;
        const bool ok = parse ? reader.read(config) : reader.skip();
        if (reader.position() > size - 1 || (ok && reader.position() <= before)) {
            __builtin_trap();
        }
    }
    return 0;
}
