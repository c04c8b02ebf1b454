/*
 * Checks the stored record of launches and background stays, using times passed in as plain
 * numbers. A record is written by recordLaunch() and read by the next ApplicationData made, so the
 * tests create new objects to see what was kept. ProgramFolders is declared first each time, as
 * the records depend on it.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/application/ApplicationData.h"
#include "tests/support/ProgramFolders.h"

namespace {

using platform::application::ApplicationData;

TEST(ApplicationData, LaunchesCountOnAndMeasureTheGapBetweenThem) {
    const kr::test::ProgramFolders folders;
    {
        ApplicationData record;
        EXPECT_EQ(record.getLaunchCount(), 0);
        record.recordLaunch(1'700'000'000);
        EXPECT_EQ(record.getLaunchCount(), 1);
        EXPECT_EQ(record.getTimeElapsedSinceLastLaunch(), 0U);
    }
    {
        // A new object stands for the next start of the program and knows only what the first one
        // stored.
        ApplicationData record;
        EXPECT_EQ(record.getLaunchCount(), 1);
        EXPECT_EQ(record.getLastLaunchTime(), 1'700'000'000U);
        record.recordLaunch(1'700'000'250);
        EXPECT_EQ(record.getLaunchCount(), 2);
        EXPECT_EQ(record.getTimeElapsedSinceLastLaunch(), 250U);
        // A clock set back gives no time rather than a wrapped-around one.
        record.recordLaunch(1'600'000'000);
        EXPECT_EQ(record.getTimeElapsedSinceLastLaunch(), 0U);
        EXPECT_EQ(record.getLastLaunchTime(), 1'600'000'000U);
    }
}

TEST(ApplicationData, TheBackgroundStayIsMeasuredOnReturnAndNotStored) {
    const kr::test::ProgramFolders folders;
    ApplicationData record;
    record.recordEnterForeground(500);
    // There was no background stay before this return, so nothing can be measured.
    EXPECT_EQ(record.getTimeElapsedDuringLastBackground(), 0U);
    record.recordEnterBackground(1000);
    record.recordEnterForeground(1042);
    EXPECT_EQ(record.getTimeElapsedDuringLastBackground(), 42U);
    // This writes the record after the 42 seconds were measured, so the new object below would
    // show them if they were stored.
    record.recordLaunch(2000);
    EXPECT_EQ(ApplicationData().getTimeElapsedDuringLastBackground(), 0U);
}

TEST(ApplicationData, ForeignAndShortRecordsAreIgnoredAndReplaced) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // This has the full 24 bytes of a valid record, so only the version in front can rule it out.
    const std::string version2 = std::string("\x02\0\0\0\x05\0\0\0", 8) + std::string(16, '\x01');
    // The version is right and a launch count of 5 is complete, but the record stops after 11
    // bytes. The count must still read 0, so no part of a short record is used.
    const std::string truncated("\x01\0\0\0\x05\0\0\0\x01\0\0", 11);
    const Case cases[] = {{"version 2", version2}, {"truncated", truncated}, {"empty", ""}};
    for (const Case& c : cases) {
        const kr::test::ProgramFolders folders;
        folders.dir().write("data/Documents/application/data", c.bytes);
        ApplicationData record;
        EXPECT_EQ(record.getLaunchCount(), 0) << c.name;
        EXPECT_EQ(record.getLastLaunchTime(), 0U) << c.name;
        record.recordLaunch(77);
        const std::string written = folders.dir().read("data/Documents/application/data");
        // Little-endian fields: version 1, launch count 1, eight zero bytes, then the launch time
        // 77, which is 0x4d, in eight bytes.
        const std::string expected("\x01\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\x4d\0\0\0\0\0\0\0", 24);
        EXPECT_EQ(written, expected) << c.name;
    }
}

}  // namespace
