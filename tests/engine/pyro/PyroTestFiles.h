#pragma once
// The effect files the engine's particle tests load: the fixtures' encoded files and a few broken ones
// in a folder mounted as the database "pyro" ("pyro://model.pyro"), and the texture loader that
// records what the files' shapes make.

#include <string>

#include "engine/resources/Resources.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/Protoc.h"
#include "tests/support/PyroFixtures.h"
#include "tests/support/RecordingTextureLoader.h"
#include "tests/support/TempDir.h"

namespace kr::test {

// Mounts the folder once for the program; call it before loading.
inline void usePyroFiles() {
    static const TempDir folder;
    static const bool mounted = [] {
        for (const char* name : {"model", "textures", "random"}) {
            folder.write(std::string(name) + ".pyro", pyroFixtureBytes(name));
        }
        folder.write("junk.pyro", std::string("\x0a\xff\xff\x12 not a message", 19));
        folder.write("refused.pyro",
                     protocEncode("engine.serialization.protobuf.pyro.PyroFile",
                                  "emitters { name: \"e\" layers { life { min: 2 max: 1 } } }"));
        folder.write("empty.pyro", "");
        RecordingTextureLoader::install(engine::Resources::instance());
        return static_cast<bool>(FolderArchonDb::mountFolder("pyro", folder.path()));
    }();
    EXPECT_TRUE(mounted);
}

}  // namespace kr::test
