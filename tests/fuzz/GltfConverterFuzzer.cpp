// The model build tool's glTF reading: whatever the bytes (JSON or binary glTF, no files beside them),
// the converter either refuses them with a reason or writes a model file the kit reads back.

#include <cstddef>
#include <cstdint>

#include "os/model/File.h"
#include "tools/model/GltfConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kr::tools::GltfConverter::Result result = kr::tools::GltfConverter::convert(data, size, {});
    if (!result.ok) {
        if (result.error.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    if (!os::model::File::read(result.file.data(), result.file.size())) {
        __builtin_trap();
    }
    return 0;
}
