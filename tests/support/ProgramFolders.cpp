#include "tests/support/ProgramFolders.h"

#include <filesystem>

#include "platform/filesystem/FileSystemiOS.h"
#include "tests/support/Python.h"

namespace kr::test {

using platform::filesystem::FileSystemiOS;

ProgramFolders::ProgramFolders(const std::string& bundle) {
    std::filesystem::create_directories(m_dir.file("bundle"));
    FileSystemiOS::setDataPath(data());
    FileSystemiOS::setDocumentsPath(documents());
    FileSystemiOS::setCachesPath(m_dir.file("caches"));
    setBundle(bundle.empty() ? m_dir.file("bundle") : bundle);
}

ProgramFolders::~ProgramFolders() {
    FileSystemiOS::setBundlePath("");
    FileSystemiOS::setDataPath("");
    FileSystemiOS::setDocumentsPath("");
    FileSystemiOS::setCachesPath("");
}

void ProgramFolders::setBundle(const std::string& path) {
    m_bundle = path;
    FileSystemiOS::setBundlePath(path);
}

std::string fixturePath(const std::string& name) {
    return std::string(sourceDir()) + "/tests/" + name;
}

}  // namespace kr::test
