// Reading an asset through the registry, against reading the same file straight from disk
// (LocalFileImpl over its path, the baseline): a loose asset, one packed in a blob file, and one
// that the "scripts" kind of security provider checks by MD5 before handing out the checked bytes.
// Also the time to mount a package of 400 assets. Each read is of a whole 4 KiB file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "engine/archon/CocoaDirectoryArchonDb.h"
#include "engine/archon/ScriptsArchonDbSecurityProvider.h"
#include "engine/files/Archon.h"
#include "engine/files/LocalFile.h"
#include "tools/archondb/PackageDescription.h"
#include "tools/archondb/PackageWriter.h"

namespace {

namespace fs = std::filesystem;
using engine::URI;

constexpr int kFiles = 400;

struct Package {
    fs::path root;
    fs::path folder;  // the package folder
    kr::tools::PackageWriter::Digests digests;
    std::vector<engine::detail::ScriptsArchonDbSecurityProvider::Entry> table;
    std::vector<std::string> names;

    Package() {
        std::string pattern = (fs::temp_directory_path() / "kr-archon-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::temp_directory_path();
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = (i % 2 == 0 ? "loose/" : "packed/") + std::to_string(i) + ".bin";
            fs::create_directories((root / "src" / name).parent_path());
            std::string data(4096, '\0');
            for (std::size_t k = 0; k < data.size(); ++k) {
                data[k] = static_cast<char>((k * 31 + static_cast<std::size_t>(i)) & 0xFF);
            }
            FILE* out = std::fopen((root / "src" / name).c_str(), "wb");
            std::fwrite(data.data(), 1, data.size(), out);
            std::fclose(out);
        }
        kr::tools::PackageDescription description;
        description.name = "bench";
        description.blobs = {{"packed.blob", "^packed/"}};
        std::string error;
        if (!kr::tools::PackageWriter::write(description, (root / "src").string(), root.string(), error,
                                             &digests)) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
        }
        folder = root / "bench.archondb";
        for (const auto& [name, digest] : digests) {
            names.push_back(name);
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            table.push_back({names[i].c_str(), digests.at(names[i])});
        }
    }
    ~Package() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Package& package() {
    static Package instance;
    return instance;
}

// A registry with the package mounted twice: as "bench", open, and as "guarded", checked by digest.
engine::Archon& registry() {
    static engine::Archon* archon = [] {
        auto* made = new engine::Archon();
        made->registerSecurityProvider(
            "guarded", std::make_unique<engine::detail::ScriptsArchonDbSecurityProvider>(package().table));
        (void)made->mount(engine::CocoaDirectoryArchonDb::create(package().folder.string()));
        (void)made->mount(engine::CocoaDirectoryArchonDb::create(package().folder.string(), "guarded"));
        return made;
    }();
    return *archon;
}

void BM_LocalFileRead(benchmark::State& state) {
    const std::string path = (package().folder / "loose/10.bin").string();
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        engine::LocalFileImpl file(URI("bench", "loose/10.bin"), path);
        file.readAll(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_LocalFileRead);

void readThrough(benchmark::State& state, const URI& uri) {
    engine::Archon& archon = registry();
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        const auto file = archon.open(uri);
        file->readAll(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    if (bytes.size() != 4096) {
        state.SkipWithError("the asset did not read whole");
    }
}

void BM_ArchonLooseRead(benchmark::State& state) {
    readThrough(state, URI("bench", "loose/10.bin"));
}
BENCHMARK(BM_ArchonLooseRead);

void BM_ArchonPackedRead(benchmark::State& state) {
    readThrough(state, URI("bench", "packed/11.bin"));
}
BENCHMARK(BM_ArchonPackedRead);

void BM_ArchonCheckedRead(benchmark::State& state) {
    readThrough(state, URI("guarded", "loose/10.bin"));
}
BENCHMARK(BM_ArchonCheckedRead);

void BM_MountPackage(benchmark::State& state) {
    for (auto _ : state) {
        engine::Archon archon;
        benchmark::DoNotOptimize(
            archon.mount(engine::CocoaDirectoryArchonDb::create(package().folder.string())));
    }
}
BENCHMARK(BM_MountPackage);

}  // namespace
