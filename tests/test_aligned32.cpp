// SPDX-License-Identifier: MIT
// The 32-bit aligned TLV array, its legacy form and its repacking.
#include <gtest/gtest.h>
#include <tlv/aligned.h>
#include <tlv/array32.h>

#include "support/buffer.hpp"
#include "support/byte_order.hpp"

using tlvtest::Bytes;
using tlvtest::GuardedBuffer;
using tlvtest::host_order;

namespace test_aligned32 {
namespace {

// Stands for padding in the expected arrays below; finding it there shows that the byte was left
// unwritten.
constexpr uint8_t F = GuardedBuffer::kFill;

// The legacy mode is process-wide: every test starts and ends in the normal
// form.
class Aligned32 : public ::testing::Test {
protected:
    void SetUp() override { tlv32_aligned_set_legacy_mode(0); }
    // GoogleTest runs this even when an ASSERT ends the test body early, so a failing test cannot
    // leave the legacy mode on for the next one.
    void TearDown() override { tlv32_aligned_set_legacy_mode(0); }
};

// The header is 8 bytes here, a 32-bit type and a 32-bit length, followed by the value rounded up
// to four: length 5 gives 8 + 8 = 16.
TEST_F(Aligned32, ElementSizesRoundTheValueUpToFourBytes) {
    const uint32_t expected[] = {8, 12, 12, 12, 12, 16};
    for (uint32_t len = 0; len < 6; ++len) EXPECT_EQ(expected[len], tlv32_aligned_data_size_get(len));
}

// One pairing of mode and byte order with the array it has to produce: 4 count bytes, 8 header
// bytes, "xyz" and one byte of padding.
struct HeaderCase {
    uint8_t legacy;
    uint8_t net;
    Bytes want;  // the 16 bytes of the array
};

// In network order the legacy form puts a 16-bit number in the first half of each 4-byte slot and
// zeroes the second half, so type 1 is stored as 0, 1, 0, 0 instead of 0, 0, 0, 1. The count word
// is the same in both forms.
TEST_F(Aligned32, HeaderBytesOfEachForm) {
    // In host order the legacy form is the normal form.
    const Bytes host = host_order(Bytes{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3, 'x', 'y', 'z', F},
                                  Bytes{1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 'x', 'y', 'z', F});
    const HeaderCase cases[] = {
        {0, 1, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3, 'x', 'y', 'z', F}},
        {1, 1, {0, 0, 0, 1, 0, 1, 0, 0, 0, 3, 0, 0, 'x', 'y', 'z', F}},
        {0, 0, host},
        {1, 0, host},
    };
    for (const HeaderCase &c : cases) {
        tlv32_aligned_set_legacy_mode(c.legacy);
        GuardedBuffer buf(16);
        buf.empty_array();
        const Bytes before = buf.all();
        // Fifteen bytes would hold everything up to the "z", but the padding byte counts too, so
        // the add is refused.
        EXPECT_EQ(TLV_RC_ERROR, tlv32_aligned_array_add_tlv(buf.data(), 15, 1, 3, "xyz", c.net));
        EXPECT_EQ(before, buf.all());
        ASSERT_EQ(TLV_RC_OK, tlv32_aligned_array_add_tlv(buf.data(), 16, 1, 3, "xyz", c.net));
        EXPECT_EQ(c.want, buf.head(16)) << "legacy " << int(c.legacy) << " net " << int(c.net);
        EXPECT_EQ(16, tlv32_aligned_array_size_get(buf.data(), c.net));
        EXPECT_TRUE(buf.canaries_intact());
    }
}

// The setter stores its argument unchanged, 7 and not 1, and a direct write to the variable works
// as well as the setter: after storing 0 the next add writes the type as a full 32-bit number.
TEST_F(Aligned32, TheModeIsTheExportedByte) {
    tlv32_aligned_set_legacy_mode(7);
    EXPECT_EQ(7, tlv32_aligned_legacy_mode);
    tlv32_aligned_legacy_mode = 0;
    GuardedBuffer buf(16);
    buf.empty_array();
    ASSERT_EQ(TLV_RC_OK, tlv32_aligned_array_add_tlv(buf.data(), 16, 1, 3, "xyz", 1));
    EXPECT_EQ(Bytes({0, 0, 0, 1}), Bytes(buf.data() + 4, buf.data() + 8));
}

// The second halves hold junk that a full 32-bit read would mix in, turning type 1 into
// 0x0001DEAD. Taking just the first half gives type 1 and length 3, and the cursor moves from the
// value at 12 past three bytes and one of padding to 16.
TEST_F(Aligned32, LegacyReadIgnoresTheSecondHalfOfEachSlot) {
    tlv32_aligned_set_legacy_mode(1);
    const Bytes array = {0, 0, 0, 1, 0, 1, 0xDE, 0xAD, 0, 3, 0xBE, 0xEF, 'x', 'y', 'z', 0};
    const void *cursor = nullptr, *value;
    uint32_t type, len;
    ASSERT_EQ(TLV_RC_OK, tlv32_aligned_array_get_next_tlv(array.data(), &type, &len, &value, 1, &cursor));
    EXPECT_EQ(1u, type);
    EXPECT_EQ(3u, len);
    EXPECT_EQ(array.data() + 12, value);
    EXPECT_EQ(array.data() + 16, cursor);
    EXPECT_EQ(16, tlv32_aligned_array_size_get(array.data(), 1));
}

// Type and length are treated differently on overflow: 65536 as a length is refused, while 65537
// as a type is stored as 1. Code using this form must therefore keep its types below 65536 if they
// are to stay distinct.
TEST_F(Aligned32, LegacyNetworkFormKeepsSixteenBits) {
    tlv32_aligned_set_legacy_mode(1);
    static const Bytes big(65536, 0x33);
    GuardedBuffer buf(4 + 8 + 65536);
    buf.empty_array();
    const Bytes before = buf.all();
    // A length needs its full value: 65536 does not fit the 16-bit field.
    EXPECT_EQ(TLV_RC_ERROR, tlv32_aligned_array_add_tlv(buf.data(), 4 + 8 + 65536, 2, 65536, big.data(), 1));
    EXPECT_EQ(before, buf.all());
    // A type keeps its low 16 bits.
    ASSERT_EQ(TLV_RC_OK, tlv32_aligned_array_add_tlv(buf.data(), 4 + 8 + 65536, 65536 + 1, 65535, big.data(), 1));
    const void *cursor = nullptr, *value;
    uint32_t type, len;
    ASSERT_EQ(TLV_RC_OK, tlv32_aligned_array_get_next_tlv(buf.data(), &type, &len, &value, 1, &cursor));
    EXPECT_EQ(1u, type);
    EXPECT_EQ(65535u, len);
    EXPECT_TRUE(buf.canaries_intact());

    // Host order is untouched by the mode.
    GuardedBuffer host(4 + 8 + 65536);
    host.empty_array();
    // The legacy mode is still on, but host order stores both numbers in 32 bits, so the type
    // 65537 and the length 65536 come back whole.
    ASSERT_EQ(TLV_RC_OK, tlv32_aligned_array_add_tlv(host.data(), 4 + 8 + 65536, 65537, 65536, big.data(), 0));
    // The old cursor points into the other buffer; null restarts the walk on this one.
    cursor = nullptr;
    ASSERT_EQ(TLV_RC_OK, tlv32_aligned_array_get_next_tlv(host.data(), &type, &len, &value, 0, &cursor));
    EXPECT_EQ(65537u, type);
    EXPECT_EQ(65536u, len);
}

// Each length overflows 32 bits at a different step. UINT32_MAX rounds up to 2^32; UINT32_MAX - 8
// rounds to 2^32 - 8 and the header completes 2^32; UINT32_MAX - 11 gives an element of 2^32 - 4,
// which the count word pushes over. The stated capacity is the largest possible, so a wrapped sum
// would look as if it fitted.
TEST_F(Aligned32, RefusesSizesBeyond32Bits) {
    GuardedBuffer buf(64);
    buf.empty_array();
    const Bytes before = buf.all();
    for (uint32_t len : {UINT32_MAX, UINT32_MAX - 8, UINT32_MAX - 11})
        EXPECT_EQ(TLV_RC_ERROR, tlv32_aligned_array_add_tlv(buf.data(), UINT32_MAX, 1, len, "tiny", 1));
    EXPECT_EQ(before, buf.all());
}

TEST_F(Aligned32, EmptyNullAndTopBitArrays) {
    const uint8_t empty[4] = {0, 0, 0, 0};
    EXPECT_EQ(4, tlv32_aligned_array_size_get(empty, 1));
    uint32_t type, len;
    const void *value, *cursor = nullptr;
    EXPECT_EQ(TLV_RC_ERROR, tlv32_aligned_array_get_next_tlv(empty, &type, &len, &value, 1, &cursor));
    EXPECT_EQ(48, tlv32_aligned_array_size_get(nullptr, 1));
    EXPECT_EQ(0u, tlv32_aligned_array_get_num_tlvs(nullptr, 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv32_aligned_array_add_tlv(nullptr, 64, 1, 0, nullptr, 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv32_aligned_array_add_tlv(nullptr, 64, 1, 0, nullptr, 1));
    // The count is 0x80000000. The count getter returns it unchanged, whereas the size covers just
    // the count word, so the two must not be combined to bound a loop.
    const Bytes one = {0x80, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0};
    EXPECT_EQ(4, tlv32_aligned_array_size_get(one.data(), 1));
    EXPECT_EQ(0x80000000u, tlv32_aligned_array_get_num_tlvs(one.data(), 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv32_aligned_array_get_next_tlv(one.data(), &type, &len, &value, 1, nullptr));
    EXPECT_EQ(TLV_RC_ERROR, tlv32_aligned_array_get_next_tlv(one.data(), &type, &len, nullptr, 1, &cursor));
    EXPECT_EQ(TLV_RC_ERROR, tlv32_aligned_array_get_next_tlv(nullptr, &type, &len, &value, 1, &cursor));
}

// Packed, the elements take 4 + 11 + 16 = 31 bytes; aligned, 4 + 12 + 16 = 32. Type 70000 does not
// fit in 16 bits, so the round trip also shows that the full type survives.
TEST_F(Aligned32, RepackingRoundTripsInBothOrders) {
    for (uint8_t net : {0, 1}) {
        Bytes packed(31, 0);
        ASSERT_EQ(TLV_RC_OK, tlv32_array_add_tlv(packed.data(), 31, 1, 3, "abc", net));
        ASSERT_EQ(TLV_RC_OK, tlv32_array_add_tlv(packed.data(), 31, 70000, 8, "12345678", net));

        // One byte short: the first element, offsets 4 to 14, is copied before the second is
        // refused.
        GuardedBuffer too_small(31);
        EXPECT_EQ(TLV_RC_ERROR, tlv32_convert_aligned(too_small.data(), 31, packed.data(), net));
        EXPECT_EQ(Bytes({F, F, F, F}), too_small.head(4));  // no count written
        EXPECT_EQ(Bytes(packed.begin() + 4, packed.begin() + 15),
                  Bytes(too_small.data() + 4, too_small.data() + 15));
        EXPECT_TRUE(too_small.canaries_intact());

        GuardedBuffer aligned(32);
        ASSERT_EQ(TLV_RC_OK, tlv32_convert_aligned(aligned.data(), 32, packed.data(), net));
        EXPECT_EQ(32, tlv32_aligned_array_size_get(aligned.data(), net));
        // Offset 15 is the single padding byte; the second value is 8 long and needs none.
        EXPECT_EQ(F, aligned.data()[15]);
        EXPECT_TRUE(aligned.canaries_intact());

        GuardedBuffer back(31);
        // A refused attempt does not spoil the buffer for a second one, which starts over from the
        // beginning.
        EXPECT_EQ(TLV_RC_ERROR, tlv32_convert_unaligned(back.data(), 30, aligned.data(), net));
        ASSERT_EQ(TLV_RC_OK, tlv32_convert_unaligned(back.data(), 31, aligned.data(), net));
        EXPECT_EQ(packed, back.head(31));
        EXPECT_TRUE(back.canaries_intact());
    }
    // The source is a valid empty array, so the null destination is what causes the refusal.
    // Below, four bytes would hold an empty result, which leaves the null source as the cause.
    EXPECT_EQ(TLV_RC_ERROR, tlv32_convert_aligned(nullptr, 32, "\0\0\0\0", 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv32_convert_unaligned(nullptr, 32, "\0\0\0\0", 1));
    uint8_t dst[4];
    EXPECT_EQ(TLV_RC_ERROR, tlv32_convert_aligned(dst, 4, nullptr, 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv32_convert_unaligned(dst, 4, nullptr, 1));
}

}  // namespace
}  // namespace test_aligned32
