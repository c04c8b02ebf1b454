/*
 * Checks how a batch stores commands and streams, how it grows and gives storage back, and which
 * bytes it writes. Commands go in through push(), reserve() or pushLabel(), and streams through
 * appendStream(); reset() empties both and is also where under-used storage is counted and
 * reclaimed. The tests therefore depend on how often and when reset() runs. The last test hands
 * the raw bytes to Python, which decodes them without the engine's records.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/RenderBatch.h"
#include "tests/support/Python.h"
#include "tests/support/RenderStream.h"

namespace {

using namespace engine::renderer;

// Appends `bytes` (a multiple of 4) in commands of at most 32 KiB.
void fill(RenderBatch& batch, std::uint32_t bytes) {
    // The chunks stay under the 65532 bytes that one command may have. Their contents are left
    // unwritten, so a batch filled this way is good for measuring sizes but not for decoding. A
    // failed assertion leaves only this helper, not the calling test.
    while (bytes > 0) {
        const std::uint32_t chunk = std::min<std::uint32_t>(bytes, 32768);
        ASSERT_NE(batch.reserve(Op_PopDebugGroup, chunk), nullptr);
        bytes -= chunk;
    }
}

TEST(RenderBatch, GrowsByDoublingUntilACommandFits) {
    RenderBatch batch;
    EXPECT_EQ(batch.capacity(), 16384U);
    EXPECT_EQ(batch.writeOffset(), 0U);
    EXPECT_FALSE(batch.statistics().has_value());
    EXPECT_FALSE(batch.clearWhenEmpty());
    // 2048 commands of 8 bytes take exactly 16384, so growth must wait for the next one.
    for (int i = 0; i < 16384 / 8; ++i) {
        ASSERT_NE(batch.push(EnableCommand{}), nullptr);
    }
    EXPECT_EQ(batch.capacity(), 16384U);  // filled exactly
    EXPECT_EQ(batch.writeOffset(), 16384U);
    DisableCommand disable;
    disable.capability = 3;
    DisableCommand* const copy = batch.push(disable);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(batch.capacity(), 32768U);
    EXPECT_EQ(batch.writeOffset(), 16392U);
    // push() returns the address of the batch's own copy, which lies in the storage as it is after
    // growing.
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(copy), batch.data() + 16384);
    EXPECT_EQ(copy->capability, 3U);

    // A command larger than one doubling adds grows the storage as often as it takes.
    RenderBatch fresh;
    // 40008 bytes do not fit 32768 either, so the capacity has to double twice, from 16384 to
    // 65536.
    const std::string label(40000, 'x');
    ASSERT_NE(fresh.pushLabel(Op_InsertDebugMarker, label), nullptr);
    EXPECT_EQ(fresh.capacity(), 65536U);
    EXPECT_EQ(fresh.writeOffset(), 40008U);  // 4 + 40000 + 1, padded to a word
    const auto commands = kr::test::commandsOf(fresh);
    ASSERT_EQ(commands.size(), 1U);
    EXPECT_EQ(commands[0].label(), label);
}

TEST(RenderBatch, RefusesACommandWhoseSizeDoesNotFitItsHeader) {
    RenderBatch batch;
    dbg::PrintCapture capture;
    // The record is 8 bytes long; a header claiming 12 would send a reader past it into the next
    // command.
    EnableCommand lying;
    lying.header.size = 12;
    EXPECT_EQ(batch.push(lying), nullptr);
    // Sizes must be whole words: 3 is also less than the 4-byte header, and 65533 is no multiple
    // of 4.
    EXPECT_EQ(batch.reserve(Op_PushDebugGroup, 3), nullptr);
    EXPECT_EQ(batch.reserve(Op_PushDebugGroup, 65533), nullptr);
    // 4 + 65530 + 1 is 65535, which pads to 65536, one more than the header's 16-bit size can
    // hold.
    EXPECT_EQ(batch.pushLabel(Op_InsertDebugMarker, std::string(65530, 'y')), nullptr);
    EXPECT_TRUE(batch.empty());
    // Each of the four refusals prints one message and leaves the batch empty.
    EXPECT_EQ(capture.messages().size(), 4U);
    EXPECT_TRUE(
        capture.contains("RenderBatch::push - WARNING - command 14 says it has 12 bytes, its record has 8; "
                         "refused"));
    // The largest command the header can size still fits.
    EXPECT_NE(batch.reserve(Op_PushDebugGroup, 65532), nullptr);
    EXPECT_EQ(batch.writeOffset(), 65532U);
}

// The reclaim rule over frames that each reset, record, and reset again after presenting.
TEST(RenderBatch, ReclaimsStorageAfterThirtyUnderUsedFrames) {
    struct Case {
        std::uint32_t capacity;  // reached by one large frame before the run
        std::uint32_t frame_bytes;
        int reclaim_frame;  // 0: never within 100 frames
        std::uint32_t reclaimed;
    };
    // Both the spare bytes and the ratio of capacity to use matter. With 20000 of 65536 used the
    // ratio is 3.3 and the reset counts; with 49152 used it does not. The reclaimed capacity
    // follows the bytes used but does not go below 32768: 33000 needs one step of 2048 more,
    // 34816.
    const std::vector<Case> cases = {
        {32768, 0, 0, 0},            // never above 32768
        {65536, 20000, 30, 32768},   // every reset counts
        {65536, 40000, 0, 0},        // 25536 spare, ratio 1.64: the post-present resets clear the count
        {131072, 33000, 30, 34816},  // rounded up to 32768 + k x 2048
        {65536, 0, 30, 32768},      {65536, 49152, 0, 0},  // 16384 spare but a ratio of 1.33
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " bytes, frames of " << c.frame_bytes);
        RenderBatch batch;
        // Four bytes over half the capacity force the last doubling: 32772 bytes do not fit 32768,
        // so the batch grows to 65536.
        fill(batch, c.capacity / 2 + 4);
        ASSERT_EQ(batch.capacity(), c.capacity);
        batch.reset();  // more than half used: not under-used
        ASSERT_EQ(batch.underUseCount(), 0U);
        // Capturing starts after the setup, so a run without a reclaim must leave no message at
        // all.
        dbg::PrintCapture capture;
        int reclaimedAt = 0;
        for (int frame = 1; frame <= 100 && reclaimedAt == 0; ++frame) {
            // Each frame resets twice, first with nothing recorded and then with the frame's
            // bytes. An empty reset counts as under-used, so a well-filled frame has to clear the
            // count at its second reset. Frame 30 covers resets 59 and 60.
            batch.reset();
            fill(batch, c.frame_bytes);
            batch.reset();
            // No frame needs more than the starting capacity, so a change here can only be a
            // reclaim.
            if (batch.capacity() != c.capacity) {
                reclaimedAt = frame;
            }
        }
        EXPECT_EQ(reclaimedAt, c.reclaim_frame);
        if (c.reclaim_frame == 0) {
            EXPECT_TRUE(capture.messages().empty());
            continue;
        }
        EXPECT_EQ(batch.capacity(), c.reclaimed);
        EXPECT_EQ(batch.underUseCount(), 0U);
        EXPECT_EQ(batch.writeOffset(), 0U);
        EXPECT_EQ(capture.messages(),
                  std::vector<std::string>{
                      "RenderBatch::reset() - Reclaiming wasted space, capacity before: " +
                      std::to_string(c.capacity) + ", capacity now: " + std::to_string(c.reclaimed)});
    }
}

TEST(RenderBatch, StreamsKeepTheirBytesUntilTheResetAndGiveBackWhatStaysUnused) {
    using Stream = RenderBatch::Stream;
    RenderBatch batch;
    std::uint32_t first = 99;
    std::uint32_t second = 99;
    // Ten bytes end at offset 10, so the next piece starts at 12 and the stream's size becomes 12
    // + 8 = 20.
    std::uint8_t* const bytes = batch.appendStream(Stream::Vertices, 10, first);
    ASSERT_NE(bytes, nullptr);
    std::memset(bytes, 7, 10);
    ASSERT_NE(batch.appendStream(Stream::Vertices, 8, second), nullptr);
    EXPECT_EQ(first, 0U);
    EXPECT_EQ(second, 12U);  // every piece starts on a 4-byte boundary
    EXPECT_EQ(batch.streamSize(Stream::Vertices), 20U);
    EXPECT_EQ(batch.streamSize(Stream::Indices), 0U);
    EXPECT_TRUE(batch.empty());  // the commands are untouched

    // Growing by several doublings at once keeps what was written.
    std::uint32_t large = 0;
    ASSERT_NE(batch.appendStream(Stream::Vertices, 300000, large), nullptr);
    EXPECT_EQ(large, 20U);
    // Index 9 is the last byte of the first piece, so this fails if growing loses the old
    // contents.
    EXPECT_EQ(batch.streamData(Stream::Vertices)[9], 7);
    const std::size_t grown = batch.streamCapacity(Stream::Vertices);
    EXPECT_GE(grown, 300020U);

    batch.reset();  // more than half used: kept, and the count starts from 0
    EXPECT_EQ(batch.streamSize(Stream::Vertices), 0U);
    std::uint32_t again = 99;
    ASSERT_NE(batch.appendStream(Stream::Vertices, 4, again), nullptr);
    EXPECT_EQ(again, 0U);
    int shrunkAt = 0;
    // Here each pass resets once, so the result counts resets and not frames. The first pass sees
    // 4 bytes in use and the later ones none; all of them are under-used.
    for (int reset = 1; reset <= 100 && shrunkAt == 0; ++reset) {
        batch.reset();
        if (batch.streamCapacity(Stream::Vertices) != grown) {
            shrunkAt = reset;
        }
    }
    EXPECT_EQ(shrunkAt, static_cast<int>(RenderBatch::kReclaimResets));
    EXPECT_EQ(batch.streamCapacity(Stream::Vertices), RenderBatch::kStreamReclaimFloor);
}

TEST(RenderBatch, StatisticsLastUntilTheNextReset) {
    RenderBatch batch;
    fill(batch, 100);
    // The draw count is whatever the caller passes, as nothing was drawn here; the bytes and
    // capacity come from the batch.
    batch.recordStatistics(7);
    ASSERT_TRUE(batch.statistics().has_value());
    EXPECT_EQ(batch.statistics()->draw_calls, 7U);
    EXPECT_EQ(batch.statistics()->bytes_used, 100U);
    EXPECT_EQ(batch.statistics()->capacity, 16384U);
    batch.reset();
    EXPECT_FALSE(batch.statistics().has_value());
    EXPECT_TRUE(batch.empty());
}

// The wire format, read back by Python's struct from the layout the stream's description gives,
// not from the engine's records.
TEST(RenderBatch, CommandsAreLaidOutAsTheStreamFormatSays) {
    RenderBatch batch;
    ClearCommand clear;
    clear.clear_color = 1;
    clear.red = 0.25F;
    clear.green = 0.5F;
    clear.blue = 0.75F;
    clear.alpha = 1.0F;
    clear.clear_depth = 1;
    clear.depth = 0.5F;
    clear.clear_stencil = 1;
    clear.stencil = -7;
    (void)batch.push(clear);
    DepthStateCommand depth;
    depth.write_mask = 1;
    depth.function = 3;
    (void)batch.push(depth);
    DrawElementsCommand elements;
    elements.count = 36;
    elements.offset = 12;
    // The two values share one byte, the first in the low four bits: pack(5, 2) is 0x25, which the
    // script splits again.
    elements.packed = DrawElementsCommand::pack(5, 2);
    (void)batch.push(elements);
    LineStippleCommand stipple;
    stipple.factor = 3;
    stipple.pattern = 0xAAAA;
    (void)batch.push(stipple);
    ColorMaskCommand mask;
    // Red and blue keep their defaults, which the expected line shows as 1.
    mask.green = 0;
    mask.alpha = 0;
    (void)batch.push(mask);
    ScissorCommand scissor;
    scissor.x = 1;
    scissor.y = 2;
    scissor.width = 3;
    scissor.height = 4;
    (void)batch.push(scissor);
    DisableCommand disable;
    disable.capability = 2;
    (void)batch.push(disable);
    SetTransformsCommand transforms;
    // The fields set lie near the start, middle and end of the block, so a member of the wrong
    // size before them would shift what the script reads.
    transforms.block.projection[3] = 9.0F;
    transforms.block.viewport_height = 480;
    transforms.block.world_units_to_pixels_ratio[1] = 0.125F;
    (void)batch.push(transforms);
    (void)batch.pushLabel(Op_InsertDebugMarker, "frame");

    std::string hex;
    char digits[3];
    for (std::uint32_t i = 0; i < batch.writeOffset(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", batch.data()[i]);
        hex += digits;
    }
    // Each command starts with a word holding the op in its low half and the size in its high
    // half: 40 * 65536 + 3 = 2621443 is op 3 with 40 bytes. The "<" formats add no alignment, so
    // each padding byte is spelled out as x, and unpack fails if a size differs from its format. A
    // label ends at its first zero byte, which leaves the padding out.
    const std::string out = kr::test::runPython(R"(
import struct
data = bytes.fromhex(')" + hex + R"(')
at = 0
while at < len(data):
    (word,) = struct.unpack_from('<I', data, at)
    op, size = word & 0xFFFF, word >> 16
    body = data[at:at + size]
    if op == 3:
        v = struct.unpack('<4xB3xffffB3xfB3xi', body)
    elif op == 8:
        v = struct.unpack('<4xB3xI', body)
    elif op == 20:
        count, offset, packed = struct.unpack('<4xIIB3x', body)
        v = (count, offset, packed & 15, packed >> 4)
    elif op == 11:
        v = struct.unpack('<4xiH2x', body)
    elif op == 13:
        v = struct.unpack('<4xBBBB', body)
    elif op in (4, 5):
        v = struct.unpack('<4xiiii', body)
    elif op == 15:
        v = struct.unpack('<4xI', body)
    elif op == 0:
        f = struct.unpack('<4x16f16fii16f16f16f3f3f3f3f2f2f', body)
        v = (f[3], f[33], f[-1])
    elif op == 25:
        v = (body[4:body.index(0, 4)].decode(),)
    print(word, op, size, *v)
    at += size
)");
    EXPECT_EQ(out,
              "2621443 3 40 1 0.25 0.5 0.75 1.0 1 0.5 1 -7\n"
              "786440 8 12 1 3\n"
              "1048596 20 16 36 12 5 2\n"
              "786443 11 12 3 43690\n"
              "524301 13 8 1 0 1 0\n"
              "1310725 5 20 1 2 3 4\n"
              "524303 15 8 2\n"
              "25952256 0 396 9.0 480 0.125\n"
              "786457 25 12 frame\n");
}

}  // namespace
