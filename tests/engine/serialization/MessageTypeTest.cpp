#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <google/protobuf/message_lite.h>
#include <gtest/gtest.h>

#include "engine/serialization/MessageType.h"
#include "engine/serialization/Serialization.h"
#include "tests/support/Protoc.h"

namespace {

using engine::serialization::messageTypes;
using engine::serialization::newMessage;

std::string varint(std::uint64_t value) {
    std::string out;
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
    return out;
}

std::string key(int number, int wireType) {
    return varint((static_cast<std::uint64_t>(number) << 3) | static_cast<std::uint64_t>(wireType));
}

// One record of every wire type under field numbers no schema uses, a group holding a field included.
std::string unknownRecords() {
    return key(1999, 0) + varint(300) + key(1998, 1) + std::string(8, '\x01') + key(1997, 2) + varint(2) +
           "ab" + key(1996, 5) + std::string(4, '\x02') + key(1995, 3) + key(1, 0) + varint(1) + key(1995, 4);
}

TEST(MessageType, HoldsEveryTypeOfTheSchemas) {
    std::vector<std::string> described = kr::test::protocSchemas().messages;
    std::sort(described.begin(), described.end());
    std::vector<std::string> table;
    for (const auto& type : messageTypes()) {
        table.emplace_back(type.name);
        const auto message = type.create();
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetTypeName(), type.name);
        EXPECT_TRUE(typeid(*message) == *type.type) << type.name;
        EXPECT_EQ(engine::serialization::findMessageType(type.name), &type);
        EXPECT_EQ(newMessage(type.name)->GetTypeName(), type.name);
    }
    EXPECT_EQ(table, described);  // the same names, in sorted order
    for (const char* name :
         {"", "v2i", "engine.serialization.protobuf.v2j", "engine.serialization.protobuf.v2i "}) {
        EXPECT_EQ(engine::serialization::findMessageType(name), nullptr) << name;
        EXPECT_EQ(newMessage(name), nullptr) << name;
    }
}

// Unknown records are dropped from every type, and from a message held in any message field of any
// type: such a field then writes as one empty record.
TEST(MessageType, UnknownFieldsAreDroppedAtEveryDepth) {
    const std::string unknown = unknownRecords();
    for (const auto& type : messageTypes()) {
        const auto message = type.create();
        // Parsing fails for a type with required fields, and drops the records all the same.
        (void)engine::serialization::parseFromArray(*message, unknown.data(),
                                                    static_cast<int>(unknown.size()));
        std::string written = "x";
        ASSERT_TRUE(engine::serialization::serializeToString(*message, written));
        EXPECT_EQ(written, "") << type.name;
    }
    int fields = 0;
    for (const kr::test::ProtocField& field : kr::test::protocSchemas().fields) {
        if (field.type != 11) {  // a message
            continue;
        }
        SCOPED_TRACE(field.message + "." + field.name);
        const auto message = newMessage(field.message);
        ASSERT_NE(message, nullptr);
        const std::string input = key(field.number, 2) + varint(unknown.size()) + unknown;
        (void)engine::serialization::parseFromArray(*message, input.data(), static_cast<int>(input.size()));
        std::string written;
        ASSERT_TRUE(engine::serialization::serializeToString(*message, written));
        EXPECT_EQ(written, key(field.number, 2) + std::string(1, '\0'));
        ++fields;
    }
    EXPECT_GT(fields, 100);

    // The same without a parse: a message built in code keeps nothing unknown either.
    const auto body = newMessage("engine.serialization.protobuf.splat.LevelDocument");
    ASSERT_TRUE(body->ParsePartialFromString(key(20, 2) + varint(unknown.size()) + unknown));
    engine::serialization::discardUnknownFields(*body);
    EXPECT_EQ(body->SerializePartialAsString(), key(20, 2) + std::string(1, '\0'));
}

}  // namespace
