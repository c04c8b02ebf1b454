/*
 * Checks that dbg::print formats its arguments as printf does and hands the finished text to the
 * PrintCapture objects alive at that moment. A capture ends its subscription with its scope, which
 * is how these tests leave the print event without subscribers.
 */
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"

namespace {

TEST(Print, FiresFormattedTextOnlyToSubscribers) {
    EXPECT_FALSE(dbg::onPrint().hasSubscribers());
    dbg::print("%d apples", 3);  // nobody listens: nothing to see, nothing breaks
    {
        dbg::PrintCapture capture;
        dbg::print("%d apples and %s", 3, "pears");
        dbg::print("%s", "");
        EXPECT_EQ(capture.messages(), (std::vector<std::string>{"3 apples and pears", ""}));
        EXPECT_TRUE(capture.contains("apples"));
    }
    EXPECT_FALSE(dbg::onPrint().hasSubscribers());
}

TEST(Print, LongMessagesArriveWhole) {
    dbg::PrintCapture capture;
    const std::string big(10000, 'z');
    // The two brackets make 10002 characters, so a cut or split message shows in the count or the
    // comparison.
    dbg::print("<%s>", big.c_str());
    ASSERT_EQ(capture.messages().size(), 1U);
    EXPECT_EQ(capture.messages()[0], "<" + big + ">");
}

TEST(Print, NestedCapturesBothSeeTheMessage) {
    dbg::PrintCapture outer;
    dbg::PrintCapture inner;
    dbg::print("hello");
    EXPECT_EQ(outer.messages(), inner.messages());
    EXPECT_EQ(inner.messages().size(), 1U);
}

}  // namespace
