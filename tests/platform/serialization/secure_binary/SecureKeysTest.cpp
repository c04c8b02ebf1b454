/*
 * Sets a key override under one name and checks that it replaces the caller's fallback for that
 * name alone, then that a reset brings the fallback back, with a buffer signed under the fallback
 * as the witness.
 */
#include <gtest/gtest.h>

#include "platform/serialization/secure_binary/SecureBinaryDecoder.h"
#include "platform/serialization/secure_binary/SecureBinaryEncoder.h"
#include "platform/serialization/secure_binary/SecureKeys.h"

namespace {

using platform::serialization::SecureKeys;

TEST(SecureKeys, TheDefaultHoldsUntilAKeyIsSet) {
    const std::vector<std::uint8_t> builtIn(64, 0x11);
    const std::vector<std::uint8_t> configured(64, 0x22);
    EXPECT_EQ(SecureKeys::get("store.purchases", builtIn), builtIn);

    platform::serialization::SecureBinaryEncoder encoder;
    encoder.encodeUInt32(1);
    ASSERT_TRUE(encoder.sign(SecureKeys::get("store.purchases", builtIn)));

    SecureKeys::set("store.purchases", configured);
    EXPECT_EQ(SecureKeys::get("store.purchases", builtIn), configured);
    EXPECT_EQ(SecureKeys::get("social.friends", builtIn), builtIn);
    const platform::serialization::SecureBinaryDecoder decoder(encoder.getBuffer());
    EXPECT_FALSE(decoder.verify(SecureKeys::get("store.purchases", builtIn)));

    // The override is set through static calls and belongs to no object here, so it would
    // otherwise carry over into later tests.
    SecureKeys::reset("store.purchases");
    EXPECT_TRUE(decoder.verify(SecureKeys::get("store.purchases", builtIn)));
}

}  // namespace
