#pragma once

#include <string>

namespace kr::test {

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    [[nodiscard]] const std::string& path() const { return m_path; }
    // Path of `name` inside the directory.
    [[nodiscard]] std::string file(const std::string& name) const { return m_path + "/" + name; }
    // Writes `contents` to `name` (creating parent folders) and returns its path.
    std::string write(const std::string& name, const std::string& contents) const;
    [[nodiscard]] std::string read(const std::string& name) const;

private:
    std::string m_path;
};

}  // namespace kr::test
