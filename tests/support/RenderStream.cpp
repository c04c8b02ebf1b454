#include "tests/support/RenderStream.h"

#include "engine/renderer/RenderBatch.h"

namespace kr::test {

std::string RecordedCommand::label() const {
    if (bytes.size() <= 4) {
        return {};
    }
    const char* const text = reinterpret_cast<const char*>(bytes.data() + 4);
    return {text, strnlen(text, bytes.size() - 4)};
}

std::vector<RecordedCommand> commandsOf(const std::uint8_t* data, std::uint32_t size) {
    std::vector<RecordedCommand> commands;
    std::uint32_t offset = 0;
    while (offset < size) {
        if (size - offset < 4) {
            ADD_FAILURE() << "a partial header at byte " << offset;
            break;
        }
        RecordedCommand command;
        std::memcpy(&command.opcode, data + offset, 2);
        std::memcpy(&command.size, data + offset + 2, 2);
        command.offset = offset;
        if (command.size < 4 || command.size > size - offset) {
            ADD_FAILURE() << "op " << command.opcode << " at byte " << offset << " has size " << command.size;
            break;
        }
        command.bytes.assign(data + offset, data + offset + command.size);
        offset += command.size;
        commands.push_back(std::move(command));
    }
    return commands;
}

std::vector<RecordedCommand> commandsOf(const engine::renderer::RenderBatch& batch) {
    return commandsOf(batch.data(), batch.writeOffset());
}

std::vector<RecordedCommand> commandsOf(const std::vector<std::uint8_t>& stream) {
    return commandsOf(stream.data(), static_cast<std::uint32_t>(stream.size()));
}

std::vector<std::uint16_t> opcodesOf(const std::vector<RecordedCommand>& commands) {
    std::vector<std::uint16_t> opcodes;
    opcodes.reserve(commands.size());
    for (const RecordedCommand& command : commands) {
        opcodes.push_back(command.opcode);
    }
    return opcodes;
}

}  // namespace kr::test
