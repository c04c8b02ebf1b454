/*
 * Walks a buffer of records, each a varint length followed by that many bytes. next() moves the
 * position only after checking both; read() parses the record it returns and skip() passes over
 * it. The first failure is final: later calls return nothing and its message stays. Records point
 * into the caller's buffer, which must outlive them.
 */
#include "engine/serialization/DelimitedMessageReader.h"

#include <google/protobuf/message_lite.h>

#include "engine/serialization/Serialization.h"

namespace engine::serialization {

DelimitedMessageReader::DelimitedMessageReader(const std::uint8_t* data, std::size_t size)
    : m_data(data), m_size(data == nullptr ? 0 : size) {
    if (size > static_cast<std::size_t>(kTotalBytesLimit)) {
        fail("the " + std::to_string(size) + " bytes exceed the limit of " +
             std::to_string(kTotalBytesLimit));
    }
}

void DelimitedMessageReader::fail(std::string why) {
    m_failed = true;
    m_error = std::move(why);
}

std::optional<DelimitedMessageReader::Record> DelimitedMessageReader::next() {
    if (m_failed) {
        return std::nullopt;
    }
    const std::size_t start = m_position;
    std::uint64_t length = 0;
    std::size_t position = m_position;
    // Seven bits per byte, lowest first: 0xAC 0x02 gives 44 + (2 << 7) = 300.
    for (int shift = 0;; shift += 7) {
        if (position == m_size) {
            fail(position == start ? "no record at byte " + std::to_string(start)
                                   : "the length at byte " + std::to_string(start) + " is cut off");
            return std::nullopt;
        }
        const std::uint8_t byte = m_data[position++];
        length |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            break;
        }
        // This is the fifth byte, and it still announces another.
        if (shift == 28) {
            fail("the length at byte " + std::to_string(start) + " is longer than five bytes");
            return std::nullopt;
        }
    }
    // Five bytes carry 35 bits, so the value can still be too large.
    if (length > 0xFFFFFFFFU) {
        fail("the length at byte " + std::to_string(start) + " exceeds 32 bits");
        return std::nullopt;
    }
    // Compared with what remains, since adding the length to the position could overflow.
    if (length > m_size - position) {
        fail("the record at byte " + std::to_string(start) + " needs " + std::to_string(length) + " bytes, " +
             std::to_string(m_size - position) + " remain");
        return std::nullopt;
    }
    m_position = position + static_cast<std::size_t>(length);
    return Record{m_data + position, static_cast<std::size_t>(length)};
}

bool DelimitedMessageReader::read(google::protobuf::MessageLite& message) {
    const std::size_t start = m_position;
    const std::optional<Record> record = next();
    if (!record) {
        // Leaves no fields from an earlier read in the message.
        message.Clear();
        return false;
    }
    // The buffer is within kTotalBytesLimit, so every record's size fits an int.
    if (!parseFromArray(message, record->data, static_cast<int>(record->size))) {
        fail("the record at byte " + std::to_string(start) + " is not a whole '" + message.GetTypeName() +
             "'");
        return false;
    }
    return true;
}

bool DelimitedMessageReader::skip() {
    return next().has_value();
}

}  // namespace engine::serialization
