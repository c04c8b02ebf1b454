#pragma once
// Points the program's folders at a fresh temporary directory for the life of the object, so that a
// test never touches the user's own data: data in "data", Documents in "data/Documents", Caches in
// "caches", and the bundle where the test says (an empty "bundle" folder by default).

#include <string>

#include "tests/support/TempDir.h"

namespace kr::test {

class ProgramFolders {
public:
    explicit ProgramFolders(const std::string& bundle = "");
    ProgramFolders(const ProgramFolders&) = delete;
    ProgramFolders& operator=(const ProgramFolders&) = delete;
    ~ProgramFolders();

    [[nodiscard]] const TempDir& dir() const { return m_dir; }
    [[nodiscard]] std::string data() const { return m_dir.file("data"); }
    [[nodiscard]] std::string documents() const { return m_dir.file("data/Documents"); }
    [[nodiscard]] const std::string& bundle() const { return m_bundle; }
    void setBundle(const std::string& path);

private:
    TempDir m_dir;
    std::string m_bundle;
};

// The fixture folder `name` under tests/ of the source tree.
[[nodiscard]] std::string fixturePath(const std::string& name);

}  // namespace kr::test
