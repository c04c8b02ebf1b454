/*
 * Exercises how the device's identifier is chosen, stored and found again. The answer is cached
 * for the whole process, so the tests drop that cache whenever they want the stores consulted
 * anew, which stands in for starting another process. Between them they cover an empty device, a
 * value already in the defaults, a keychain file that can't be read, and real separate processes
 * sharing one folder. Where it matters, a test also reads the store directly, so that a right
 * answer from the wrong place is noticed.
 */
#include <string>
#include <variant>

#include <boost/regex.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "os/defaults/UserDefaults.h"
#include "os/device/Device.h"
#include "platform/application/ApplicationData.h"
#include "platform/filesystem/FileSystemiOS.h"
#include "platform/information/InformationServiceiOS.h"
#include "shell/identity/KRKeychain.h"
#include "shell/identity/KRUniqueIdentifier.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Python.h"

namespace {

// The third group must start with 4 and the fourth with 8, 9, A or B, as in a version 4 UUID:
// "495A-93FC" fits there. Lower-case digits don't match.
const boost::regex kUuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");

class UniqueIdentifier : public ::testing::Test {
protected:
    // The cache outlives a test, so it is emptied on both sides of each one. The members are built
    // before this body and destroyed after the destructor's, so the folders exist at both calls.
    UniqueIdentifier() { KRUniqueIdentifier::forgetCachedIdentifier(); }
    ~UniqueIdentifier() override { KRUniqueIdentifier::forgetCachedIdentifier(); }

    // Reads the entry without going through the lookup under test. No entry gives nullopt, which
    // differs from an entry holding no bytes.
    [[nodiscard]] static std::optional<std::string> inKeychain() {
        const auto stored = KRKeychain::passwordDataForKey(KRUniqueIdentifier::storageKey(), std::nullopt);
        return stored ? std::optional<std::string>(std::string(stored->begin(), stored->end()))
                      : std::nullopt;
    }

    kr::test::ProgramFolders m_folders;
};

TEST_F(UniqueIdentifier, AFreshDeviceGetsOneThatIsKeptInThePrivateKeychain) {
    const std::string identifier = KRUniqueIdentifier::uniqueIdentifier();
    EXPECT_TRUE(boost::regex_match(identifier, kUuid)) << identifier;
    const auto vendor = os::device::identifierForVendor();
    // The vendor's identifier is optional, so equality is asked for only when there is one; the
    // pattern above has to match either way.
    if (vendor) {
        EXPECT_EQ(identifier, *vendor);
    }
    EXPECT_EQ(inKeychain(), identifier);
    struct stat info {};
    ASSERT_EQ(::stat((m_folders.data() + "/keychain").c_str(), &info), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so the mode must be
    // exactly read and write for the owner.
    EXPECT_EQ(info.st_mode & 07777, 0600U);

    // Kept for the process, and read back from the keychain by the next one.
    EXPECT_EQ(KRUniqueIdentifier::uniqueIdentifier(), identifier);
    KRUniqueIdentifier::forgetCachedIdentifier();
    // Without this overwrite the check would prove little, since a lookup that ignored the
    // keychain could arrive at the vendor's identifier again. "KEPT" can only come from the store.
    ASSERT_TRUE(KRKeychain::setPasswordData({'K', 'E', 'P', 'T'}, KRUniqueIdentifier::storageKey(),
                                            std::nullopt, true));
    EXPECT_EQ(KRUniqueIdentifier::uniqueIdentifier(), "KEPT");
}

TEST_F(UniqueIdentifier, AStringInTheDefaultsIsAnsweredAndStoredBackAsData) {
    const os::defaults::UserDefaults defaults = os::defaults::UserDefaults::standard();
    ASSERT_TRUE(defaults.setObject(std::string("legacy-identifier"), KRUniqueIdentifier::storageKey()));
    EXPECT_EQ(KRUniqueIdentifier::uniqueIdentifier(), "legacy-identifier");
    const auto stored = defaults.objectForKey(KRUniqueIdentifier::storageKey());
    ASSERT_TRUE(stored.has_value());
    const std::string legacy = "legacy-identifier";
    // std::get throws if the value is still a string, so this checks the changed type as well as
    // the bytes.
    EXPECT_EQ(std::get<os::defaults::Bytes>(*stored), os::defaults::Bytes(legacy.begin(), legacy.end()));
    EXPECT_EQ(inKeychain(), std::nullopt);
}

TEST_F(UniqueIdentifier, AnUnusableKeychainFallsBackToTheDefaults) {
    // The file has to be spoiled before the first lookup, while nothing is cached.
    m_folders.dir().write("data/keychain", "not a keychain");
    const std::string identifier = KRUniqueIdentifier::uniqueIdentifier();
    EXPECT_TRUE(boost::regex_match(identifier, kUuid)) << identifier;
    EXPECT_EQ(m_folders.dir().read("data/keychain"), "not a keychain");
    KRUniqueIdentifier::forgetCachedIdentifier();
    // With the cache gone and the keychain still unreadable, the same answer has to be reached
    // without either.
    EXPECT_EQ(KRUniqueIdentifier::uniqueIdentifier(), identifier);

    // A stored value that is no text is replaced, not answered.
    KRUniqueIdentifier::forgetCachedIdentifier();
    // Neither 0xff nor 0xfe can occur in UTF-8, so these bytes can't be read as such text.
    ASSERT_TRUE(os::defaults::UserDefaults::standard().setObject(os::defaults::Bytes{0xff, 0xfe},
                                                                 KRUniqueIdentifier::storageKey()));
    EXPECT_TRUE(boost::regex_match(KRUniqueIdentifier::uniqueIdentifier(), kUuid));
}

TEST(KRUniqueIdentifierVendor, DegenerateVendorIdentifiersAreRefused) {
    struct Case {
        const char* identifier;
        bool usable;
    };
    // One differing digit is enough to be accepted, as the value ending in 1 shows against the
    // all-zero one. "-A" passes, so the full UUID layout isn't demanded here.
    const Case cases[] = {
        {"00000000-0000-0000-0000-000000000000", false},
        {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", false},
        {"", false},
        {"A", false},
        {"AAAA----", false},
        {"00000000-0000-0000-0000-000000000001", true},
        {"-A", true},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KRUniqueIdentifier::isUsableVendorIdentifier(c.identifier), c.usable) << c.identifier;
    }
}

TEST_F(UniqueIdentifier, TheInformationServiceAnswersItAsTheDeviceIdentifier) {
    const platform::application::ApplicationData record;
    const auto information = platform::information::InformationServiceiOS::create(record);
    EXPECT_EQ(information->getValue<std::string>("hw.uuid"), KRUniqueIdentifier::uniqueIdentifier());
}

TEST(KRUniqueIdentifierProcesses, TwoProcessesAnswerTheSameIdentifier) {
    const kr::test::TempDir dir;
    // Both runs get the same folder, so the second starts with whatever the first one stored.
    const std::string command =
        kr::test::shellQuote(KR_INFORMATION_PROBE) + " " + kr::test::shellQuote(dir.path()) + " hw.uuid";
    const kr::test::ProcessResult first = kr::test::runCommand(command);
    const kr::test::ProcessResult second = kr::test::runCommand(command);
    ASSERT_EQ(first.exit_code, 0);
    ASSERT_EQ(second.exit_code, 0);
    // Without a newline, find gives npos and substr keeps the whole output.
    const std::string identifier = first.output.substr(0, first.output.find('\n'));
    EXPECT_TRUE(boost::regex_match(identifier, boost::regex("hw\\.uuid=" + std::string("[0-9A-F-]{36}"))))
        << identifier;
    EXPECT_EQ(first.output, second.output);

    const kr::test::ProgramFolders folders;
    KRUniqueIdentifier::forgetCachedIdentifier();
    // Set after the folders are built, so that the probes' data folder is the one in force when
    // the keychain is read.
    platform::filesystem::FileSystemiOS::setDataPath(dir.path() + "/data");
    const auto stored = KRKeychain::passwordDataForKey(KRUniqueIdentifier::storageKey(), std::nullopt);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ("hw.uuid=" + std::string(stored->begin(), stored->end()), identifier);
    KRUniqueIdentifier::forgetCachedIdentifier();
}

}  // namespace
