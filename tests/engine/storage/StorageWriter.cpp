// Flushes a store over and over from a process of its own, for tests that kill it at random points:
//   storage_writer plain|secure PATH FLUSHES
// Each flush writes generation g (one more than the file held) with values that depend only on g
// (StorageGeneration.h), then prints g on a line of its own. Exits 1 when a flush fails.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/storage/FileStorageBackend.h"
#include "engine/storage/SecureFileStorageBackend.h"
#include "tests/engine/storage/StorageGeneration.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: storage_writer plain|secure PATH FLUSHES\n");
        return 2;
    }
    const std::string kind = argv[1];
    const std::string path = argv[2];
    const long flushes = std::strtol(argv[3], nullptr, 10);
    std::unique_ptr<engine::storage::FileStorageBackend> store;
    if (kind == "secure") {
        store = std::make_unique<engine::storage::SecureFileStorageBackend>(path, true, 1);
    } else {
        store = std::make_unique<engine::storage::FileStorageBackend>(path, true);
    }
    int generation = store->getInt(0, kr::test::kGenerationKey, nullptr);
    for (long i = 0; i < flushes; ++i) {
        kr::test::writeGeneration(*store, ++generation);
        if (!store->flush()) {
            return 1;
        }
        std::printf("%d\n", generation);
        std::fflush(stdout);
    }
    return 0;
}
