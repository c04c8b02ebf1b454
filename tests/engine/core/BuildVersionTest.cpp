#include <cstring>
#include <sstream>
#include <unordered_map>

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include "engine/core/BuildVersion.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

using engine::BuildVersion;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// The values the generator writes for a checkout, read back from its header.
std::string generatedHeader(const std::string& projectDir, const kr::test::TempDir& out) {
    const std::string header = out.file("BuildVersionValues.h");
    const kr::test::ProcessResult result = kr::test::runCommand(
        kr::test::shellQuote(KR_CMAKE_COMMAND) + " -DPROJECT_DIR=" + kr::test::shellQuote(projectDir) +
        " -DSHARED_DIR=" + kr::test::shellQuote(projectDir) + " -DOUTPUT=" + kr::test::shellQuote(header) +
        " -P " + kr::test::shellQuote(std::string(kr::test::sourceDir()) + "/cmake/KrBuildVersion.cmake"));
    EXPECT_EQ(result.exit_code, 0);
    return out.read("BuildVersionValues.h");
}

TEST(BuildVersion, RevisionIsTheCheckoutsHead) {
    const kr::test::ProcessResult head = kr::test::runCommand(
        "git -C " + kr::test::shellQuote(kr::test::sourceDir()) + " rev-parse HEAD 2>/dev/null");
    if (head.exit_code == 0) {
        EXPECT_EQ(BuildVersion::projectRevision(), trimmed(head.output).substr(0, 12));
        EXPECT_EQ(BuildVersion::projectRevision().find_first_not_of("0123456789abcdef"), std::string::npos);
    } else {
        EXPECT_EQ(BuildVersion::projectRevision(), "unknown");
    }
}

TEST(BuildVersion, TextDescribesBothCheckouts) {
    const std::string& text = BuildVersion::versionText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_EQ(lines.size(), 9U) << text;
    EXPECT_EQ(lines[0], "Project Version Info:");
    EXPECT_EQ(lines[1].rfind(" \tPush URL: ", 0), 0U);
    EXPECT_EQ(lines[2], " \tRevision: " + BuildVersion::projectRevision());
    EXPECT_EQ(lines[3].rfind(" \tDate: ", 0), 0U);
    EXPECT_EQ(lines[4], " ");
    EXPECT_EQ(lines[5], " Shared Version Info:");
    EXPECT_EQ(lines[6].rfind(" \tPush URL: ", 0), 0U);
    EXPECT_EQ(lines[7].rfind(" \tRevision: ", 0), 0U);
    EXPECT_EQ(lines[8].rfind(" \tDate: ", 0), 0U);
}

// A property table of the device information's kind: static key texts to values of any type.
struct KeyHash {
    std::size_t operator()(const char* key) const { return std::hash<std::string_view>()(key); }
};
struct KeyEqual {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
};
using PropertyTable = std::unordered_map<const char*, boost::any, KeyHash, KeyEqual>;

TEST(BuildVersion, InstallReplacesTheDefaultsWithStrings) {
    PropertyTable table;
    table["application.hg_changeset"] = std::string("<unknown changeset>");
    table["application.version"] = std::string("<unknown version>");
    BuildVersion::install(table);

    const auto* changeset = boost::any_cast<std::string>(&table["application.hg_changeset"]);
    ASSERT_NE(changeset, nullptr);
    EXPECT_EQ(*changeset, BuildVersion::projectRevision());
    const auto* text = boost::any_cast<std::string>(&table["application.__version_cpp"]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, BuildVersion::versionText());
    EXPECT_EQ(boost::any_cast<int>(&table["application.hg_changeset"]), nullptr);
    EXPECT_EQ(boost::any_cast<std::string>(table["application.version"]), "<unknown version>");
}

TEST(BuildVersion, GeneratorReadsAGitCheckout) {
    kr::test::TempDir repo;
    kr::test::TempDir out;
    const std::string git = "git -C " + kr::test::shellQuote(repo.path()) + " ";
    const std::string setup =
        git + "init -q && " + git +
        "remote add origin https://builder:s3cret@example.org/Products/Game.git && " +
        "GIT_AUTHOR_DATE='2005-04-07T15:13:13-0700' GIT_COMMITTER_DATE='2005-04-07T15:13:13-0700' " + git +
        "-c user.name=builder -c user.email=builder@example.org commit -q --allow-empty -m first";
    ASSERT_EQ(kr::test::runCommand(setup).exit_code, 0);
    const std::string head = trimmed(kr::test::runCommand(git + "rev-parse HEAD").output);
    ASSERT_GE(head.size(), 40U);

    const std::string header = generatedHeader(repo.path(), out);
    EXPECT_NE(header.find("KR_BUILD_PROJECT_REVISION \"" + head.substr(0, 12) + "\""), std::string::npos)
        << header;
    EXPECT_NE(header.find("KR_BUILD_PROJECT_DATE \"Thu Apr 7 15:13:13 2005 -0700\""), std::string::npos)
        << header;
    // The push URL keeps the address but never the credentials.
    EXPECT_NE(header.find("KR_BUILD_PROJECT_URL \"https://example.org/Products/Game.git\""),
              std::string::npos)
        << header;
    EXPECT_EQ(header.find("s3cret"), std::string::npos);
}

TEST(BuildVersion, GeneratorOutsideACheckoutSaysUnknown) {
    kr::test::TempDir notARepo;
    kr::test::TempDir out;
    const std::string header = generatedHeader(notARepo.path(), out);
    for (const char* name : {"URL", "REVISION", "DATE"}) {
        EXPECT_NE(header.find(std::string("KR_BUILD_PROJECT_") + name + " \"unknown\""), std::string::npos)
            << header;
        EXPECT_NE(header.find(std::string("KR_BUILD_SHARED_") + name + " \"unknown\""), std::string::npos)
            << header;
    }
}

}  // namespace
