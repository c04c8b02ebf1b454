#include "tests/support/ProtocCases.h"

#include <string>

#include <google/protobuf/message_lite.h>
#include <gtest/gtest.h>

#include "engine/serialization/MessageType.h"
#include "engine/serialization/Serialization.h"
#include "tests/support/Protoc.h"

namespace kr::test {

void expectProtocRoundTrips(std::span<const ProtocCase> cases) {
    for (const ProtocCase& c : cases) {
        const std::string type = std::string("engine.serialization.protobuf.") + c.type;
        SCOPED_TRACE(std::string(c.type) + " { " + c.text + " }");
        const std::string bytes = protocEncode(type, c.text);
        const auto message = engine::serialization::newMessage(type);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(
            engine::serialization::parseFromArray(*message, bytes.data(), static_cast<int>(bytes.size())),
            c.parses);
        if (!c.parses) {
            continue;
        }
        std::string written = "left over";
        ASSERT_TRUE(engine::serialization::serializeToString(*message, written));
        EXPECT_EQ(written, bytes);  // fields in number order, as protoc writes them
        EXPECT_EQ(protocDecode(type, written), protocDecode(type, bytes));
    }
}

}  // namespace kr::test
