/*
 * Checks how HttpResponseImpl collects a body that arrives in pieces, and how it keeps status and
 * headers. appendData() enlarges the buffer in multiples of 8192 bytes, getReceived() tells how
 * many bytes have really arrived, and finishBody() cuts the buffer to that count. Until then
 * getBody() may be longer than the data.
 */
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/HttpResponse.h"

namespace {

using platform::http::detail::HttpResponseImpl;

TEST(HttpResponseTest, BodyGrowsInStepsAndIsCutAtTheEnd) {
    struct Step {
        std::size_t append;
        std::size_t received;
        std::size_t size;
    };
    const Step steps[] = {
        {1, 1, 8192},           // one byte gives a first step
        {8191, 8192, 8192},     // exactly fills it
        {1, 8193, 16384},       // one more byte gives another step
        {20000, 28193, 32768},  // 12191 missing, rounded up to two steps
        {0, 28193, 32768},
    };
    HttpResponseImpl response;
    std::vector<unsigned char> expected;
    for (const Step& step : steps) {
        std::vector<unsigned char> piece(step.append);
        for (std::size_t i = 0; i < piece.size(); ++i) {
            // The pattern runs on across pieces and repeats every 251 bytes, which does not divide
            // 8192: byte 8192 holds 160, not 0, so data written at a wrong step boundary would
            // show.
            piece[i] = static_cast<unsigned char>((expected.size() + i) % 251);
        }
        response.appendData(piece.data(), piece.size());
        expected.insert(expected.end(), piece.begin(), piece.end());
        EXPECT_EQ(response.getReceived(), step.received);
        EXPECT_EQ(response.getBody().size(), step.size);
    }
    response.finishBody();
    EXPECT_EQ(response.getBody(), expected);

    HttpResponseImpl empty;
    empty.finishBody();
    EXPECT_TRUE(empty.getBody().empty());
}

TEST(HttpResponseTest, StatusAndHeaders) {
    HttpResponseImpl response;
    EXPECT_EQ(response.getStatusCode(), 0);
    response.setStatusCode(404);
    response.setHeader("A", "1");
    response.setHeader("a", "2");
    // Names differ by case, and a repeated name keeps its last value.
    response.setHeader("A", "3");
    EXPECT_EQ(response.getStatusCode(), 404);
    EXPECT_EQ(response.getHeaders(), (std::map<std::string, std::string>{{"A", "3"}, {"a", "2"}}));
    // An empty value removes the header.
    response.setHeader("a", "");
    EXPECT_EQ(response.getHeaders().size(), 1u);
    response.clearHeaders();
    EXPECT_TRUE(response.getHeaders().empty());
}

}  // namespace
