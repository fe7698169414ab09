// SPDX-License-Identifier: MIT
// The 16-bit aligned TLV array and its repacking to and from the packed
// layout.
#include <gtest/gtest.h>
#include <tlv/aligned.h>
#include <tlv/array16.h>


#include "support/buffer.hpp"
#include "support/byte_order.hpp"

using tlvtest::Bytes;
using tlvtest::GuardedBuffer;
using tlvtest::host_order;

namespace test_aligned16 {
namespace {

// Expected arrays spell their padding as F, so an add that cleared the padding would fail the byte
// comparison.
constexpr uint8_t F = GuardedBuffer::kFill;  // bytes no operation wrote

// The size is the 4-byte header plus the value rounded up to a multiple of four: length 1 gives 4
// + 4 = 8, length 5 gives 4 + 8 = 12. At 65528 the result is 65532, the largest multiple of four
// that 16 bits can hold.
TEST(Aligned16, ElementSizesRoundTheValueUpToFourBytes) {
    const uint16_t expected[] = {4, 8, 8, 8, 8, 12};
    for (uint16_t len = 0; len < 6; ++len) EXPECT_EQ(expected[len], tlv_aligned_data_size_get(len));
    EXPECT_EQ(65532, tlv_aligned_data_size_get(65528));
}

// The two elements take 8 bytes each after the count word, so 4 + 8 + 8 = 20 fills the buffer
// exactly. The length field stores the true length 1, not the padded 4, so a reader has to round
// it up again to reach the second element.
TEST(Aligned16, AddPadsWithoutWritingThePadding) {
    for (uint8_t net : {0, 1}) {
        GuardedBuffer buf(20);
        buf.empty_array();
        ASSERT_EQ(TLV_RC_OK, tlv_aligned_array_add_tlv(buf.data(), 20, 0x0102, 1, "a", net));
        ASSERT_EQ(TLV_RC_OK, tlv_aligned_array_add_tlv(buf.data(), 20, 3, 4, "wxyz", net));
        const Bytes big = {0, 0, 0, 2, 1, 2, 0, 1, 'a', F, F, F, 0, 3, 0, 4, 'w', 'x', 'y', 'z'};
        const Bytes little = {2, 0, 0, 0, 2, 1, 1, 0, 'a', F, F, F, 3, 0, 4, 0, 'w', 'x', 'y', 'z'};
        const Bytes want = net ? big : host_order(big, little);
        EXPECT_EQ(want, buf.head(20));
        EXPECT_EQ(20, tlv_aligned_array_size_get(buf.data(), net));
        EXPECT_EQ(2u, tlv_aligned_array_get_num_tlvs(buf.data(), net));
        EXPECT_TRUE(buf.canaries_intact());
    }
}

// Padding counts against the capacity although it is not written: 4 + 4 + 5 + 3 = 16. With
// capacity 15 the last value byte, at offset 12, would still fit, yet the add is refused and
// leaves the buffer as it was.
TEST(Aligned16, FiveByteValueNeedsSixteenBytes) {
    GuardedBuffer buf(16);
    buf.empty_array();
    const Bytes before = buf.all();
    EXPECT_EQ(TLV_RC_ERROR, tlv_aligned_array_add_tlv(buf.data(), 15, 1, 5, "abcde", 1));
    EXPECT_EQ(before, buf.all());
    ASSERT_EQ(TLV_RC_OK, tlv_aligned_array_add_tlv(buf.data(), 16, 1, 5, "abcde", 1));
    EXPECT_EQ(16, tlv_aligned_array_size_get(buf.data(), 1));
    EXPECT_EQ(Bytes({'e', F, F, F}), Bytes(buf.data() + 12, buf.data() + 16));
}

TEST(Aligned16, AppendRestartsOnAnEmptyArrayAndContinuesAtItsCursor) {
    GuardedBuffer buf(20);
    buf.empty_array();
    // Both state variables start with nonsense on purpose. A count of zero makes the append reset
    // them to just past the count word, so the first element ends at 4 + 8 = 12 whatever they held
    // before.
    void *pos = buf.data() + 99;
    int32_t used = -5;
    ASSERT_EQ(TLV_RC_OK, tlv_aligned_array_append_tlv(buf.data(), &pos, &used, 20, 0x0102, 1, "a", 1));
    EXPECT_EQ(buf.data() + 12, pos);
    EXPECT_EQ(12, used);
    // The array is no longer empty, so this call trusts the caller's state and writes at offset
    // 12, ending at 12 + 8 = 20.
    ASSERT_EQ(TLV_RC_OK, tlv_aligned_array_append_tlv(buf.data(), &pos, &used, 20, 3, 4, "wxyz", 1));
    EXPECT_EQ(20, used);
    EXPECT_EQ(Bytes({0, 0, 0, 2, 1, 2, 0, 1, 'a', F, F, F, 0, 3, 0, 4, 'w', 'x', 'y', 'z'}),
              buf.head(20));
    // No room left: refused, the state is kept.
    EXPECT_EQ(TLV_RC_ERROR, tlv_aligned_array_append_tlv(buf.data(), &pos, &used, 20, 4, 0, nullptr, 1));
    EXPECT_EQ(20, used);
    EXPECT_TRUE(buf.canaries_intact());

    // Four bytes hold the count word and nothing else, so even an empty element is refused. The
    // reset for an empty array happens before the capacity check, which is why pos, still pointing
    // into the previous buffer, now points into this one.
    GuardedBuffer tiny(4);
    tiny.empty_array();
    EXPECT_EQ(TLV_RC_ERROR, tlv_aligned_array_append_tlv(tiny.data(), &pos, &used, 4, 4, 0, nullptr, 1));
    EXPECT_EQ(tiny.data() + 4, pos);  // the restart stands
    EXPECT_EQ(4, used);
    EXPECT_EQ(TLV_RC_ERROR, tlv_aligned_array_append_tlv(nullptr, &pos, &used, 4, 4, 0, nullptr, 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv_aligned_array_append_tlv(tiny.data(), nullptr, &used, 4, 4, 0, nullptr, 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv_aligned_array_append_tlv(tiny.data(), &pos, nullptr, 4, 4, 0, nullptr, 1));
}

// Rounding decides the limit: 65529 pads to 65532, and the 4-byte header makes that 65536, one
// more than 16 bits can hold. The capacity of 70000 has room for such an element, so the refusal
// comes from the length alone.
TEST(Aligned16, RefusesValuesLongerThan65528Bytes) {
    static const Bytes big(65535, 0x11);
    for (uint16_t len : {65529, 65531, 65532, 65535}) {
        GuardedBuffer buf(70000);
        buf.empty_array();
        const Bytes before = buf.all();
        EXPECT_EQ(TLV_RC_ERROR, tlv_aligned_array_add_tlv(buf.data(), 70000, 1, len, big.data(), 1));
        // The array is still empty here, so the append may restart pos and used; the comparison
        // below covers the buffer only.
        void *pos = nullptr;
        int32_t used = 0;
        EXPECT_EQ(TLV_RC_ERROR,
                  tlv_aligned_array_append_tlv(buf.data(), &pos, &used, 70000, 1, len, big.data(), 1));
        EXPECT_EQ(before, buf.all()) << "length " << len;
    }
    // The longest accepted value needs no padding: 65528 + 4 = 65532, plus the count word, fills
    // this buffer to its last byte.
    GuardedBuffer buf(4 + 65532);
    buf.empty_array();
    ASSERT_EQ(TLV_RC_OK, tlv_aligned_array_add_tlv(buf.data(), 4 + 65532, 1, 65528, big.data(), 1));
    EXPECT_EQ(4 + 65532, tlv_aligned_array_size_get(buf.data(), 1));
    EXPECT_TRUE(buf.canaries_intact());
}

// Type 7 "ab", type 9 empty, type 7 "c", network order, padding zero.
const Bytes kAligned = {0, 0, 0, 3, 0, 7, 0, 2, 'a', 'b', 0, 0, 0, 9, 0, 0, 0, 7, 0, 1, 'c', 0, 0, 0};

// A null cursor starts the walk at the first element, and each call leaves the cursor on the next
// header. The first element starts at 4, its value at 8, and two value bytes plus two of padding
// put the cursor at 12. The empty element is a bare header, so the cursor then moves to 16.
TEST(Aligned16, WalksAndFindsTheFirstMatch) {
    const void *cursor = nullptr, *value;
    uint16_t type, len;
    ASSERT_EQ(TLV_RC_OK, tlv_aligned_array_get_next_tlv(kAligned.data(), &type, &len, &value, 1, &cursor));
    EXPECT_EQ(7, type);
    EXPECT_EQ(kAligned.data() + 8, value);
    EXPECT_EQ(kAligned.data() + 12, cursor);
    ASSERT_EQ(TLV_RC_OK, tlv_aligned_array_get_next_tlv(kAligned.data(), &type, &len, &value, 1, &cursor));
    EXPECT_EQ(9, type);
    EXPECT_EQ(kAligned.data() + 16, cursor);

    // Type 7 appears at offsets 4 and 16; the search stops at the earlier one.
    ASSERT_EQ(TLV_RC_OK, tlv_aligned_array_find_tlv(kAligned.data(), 7, &len, &value, 1));
    EXPECT_EQ(kAligned.data() + 8, value);
    EXPECT_EQ(2, len);
    // A type that is absent is still a success. Callers have to test the value pointer, not the
    // return code, to learn whether something was found.
    ASSERT_EQ(TLV_RC_OK, tlv_aligned_array_find_tlv(kAligned.data(), 8, &len, &value, 1));
    EXPECT_EQ(nullptr, value);
    EXPECT_EQ(0, len);

    // The same search on the host-order twin finds the same element.
    const Bytes host = host_order(kAligned, Bytes{3, 0, 0, 0, 7, 0, 2, 0, 'a', 'b', 0, 0,
                                                  9, 0, 0, 0, 7, 0, 1, 0, 'c', 0, 0, 0});
    ASSERT_EQ(TLV_RC_OK, tlv_aligned_array_find_tlv(host.data(), 9, &len, &value, 0));
    // Type 9 is empty, yet its value pointer is not null: it points just past the header. That is
    // what tells an empty element from an absent one.
    EXPECT_EQ(host.data() + 16, value);
    EXPECT_EQ(24, tlv_aligned_array_size_get(host.data(), 0));
}

TEST(Aligned16, EmptyNullAndTopBitArrays) {
    const uint8_t empty[4] = {0, 0, 0, 0};
    EXPECT_EQ(4, tlv_aligned_array_size_get(empty, 1));
    // The outputs start out non-zero and non-null so that the clearing done by the failed search
    // is visible.
    uint16_t type, len = 3;
    const void *value = empty, *cursor = nullptr;
    EXPECT_EQ(TLV_RC_ERROR, tlv_aligned_array_get_next_tlv(empty, &type, &len, &value, 1, &cursor));
    EXPECT_EQ(TLV_RC_OK, tlv_aligned_array_find_tlv(empty, 1, &len, &value, 1));
    EXPECT_EQ(nullptr, value);
    EXPECT_EQ(0, len);
    // A null array reports size 48 but count 0, so a size above 4 does not prove that there are
    // elements to read.
    EXPECT_EQ(48, tlv_aligned_array_size_get(nullptr, 1));
    EXPECT_EQ(0u, tlv_aligned_array_get_num_tlvs(nullptr, 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv_aligned_array_add_tlv(nullptr, 64, 1, 0, nullptr, 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv_aligned_array_find_tlv(empty, 1, nullptr, &value, 1));
    // A missing cursor variable is refused, unlike a cursor variable that holds null, which means
    // "start at the beginning".
    EXPECT_EQ(TLV_RC_ERROR, tlv_aligned_array_get_next_tlv(kAligned.data(), &type, &len, &value, 1, nullptr));
    EXPECT_EQ(TLV_RC_ERROR, tlv_aligned_array_get_next_tlv(kAligned.data(), nullptr, &len, &value, 1, &cursor));

    Bytes top = kAligned;
    // The count becomes 0xFF000003, negative as a signed 32-bit number. It is treated as no
    // elements: the size is the bare count word and the walk refuses to start.
    top[0] = 0xFF;
    EXPECT_EQ(4, tlv_aligned_array_size_get(top.data(), 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv_aligned_array_get_next_tlv(top.data(), &type, &len, &value, 1, &cursor));
}

// The same two elements take 4 + 5 + 8 = 17 bytes packed and 4 + 8 + 8 = 20 aligned. Going there
// and back has to restore the packed bytes exactly, in either byte order.
TEST(Aligned16, RepackingRoundTripsInBothOrders) {
    for (uint8_t net : {0, 1}) {
        Bytes packed(17, 0);
        ASSERT_EQ(TLV_RC_OK, tlv_array_add_tlv(packed.data(), 17, 1, 1, "a", net));
        ASSERT_EQ(TLV_RC_OK, tlv_array_add_tlv(packed.data(), 17, 2, 4, "wxyz", net));

        GuardedBuffer aligned(20);
        ASSERT_EQ(TLV_RC_OK, tlv_convert_aligned(aligned.data(), 20, packed.data(), net));
        EXPECT_EQ(20, tlv_aligned_array_size_get(aligned.data(), net));
        // Up to the end of the first value, offset 9, both layouts agree; the three padding bytes
        // that follow keep their fill.
        EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 9), aligned.head(9));
        EXPECT_EQ(Bytes({F, F, F}), Bytes(aligned.data() + 9, aligned.data() + 12));
        EXPECT_TRUE(aligned.canaries_intact());

        GuardedBuffer back(17);
        ASSERT_EQ(TLV_RC_OK, tlv_convert_unaligned(back.data(), 17, aligned.data(), net));
        EXPECT_EQ(packed, back.head(17));
        EXPECT_TRUE(back.canaries_intact());
    }
}

// With 19 bytes the first element fits, ending at 12, but the second would end at 20. The first
// stays in the buffer while the count word keeps its fill, so after a refusal the target must not
// be read as an array.
TEST(Aligned16, RefusedRepackingKeepsWhatWasCopiedAndNoCount) {
    Bytes packed(17, 0);
    ASSERT_EQ(TLV_RC_OK, tlv_array_add_tlv(packed.data(), 17, 1, 1, "a", 1));
    ASSERT_EQ(TLV_RC_OK, tlv_array_add_tlv(packed.data(), 17, 2, 4, "wxyz", 1));
    GuardedBuffer aligned(19);
    EXPECT_EQ(TLV_RC_ERROR, tlv_convert_aligned(aligned.data(), 19, packed.data(), 1));
    EXPECT_EQ(Bytes({F, F, F, F, 0, 1, 0, 1, 'a', F, F, F, F}), aligned.head(13));
    EXPECT_TRUE(aligned.canaries_intact());

    GuardedBuffer back(16);
    // Packed, this source needs 4 + 6 + 4 + 5 = 19 bytes, so 16 are too few.
    EXPECT_EQ(TLV_RC_ERROR, tlv_convert_unaligned(back.data(), 16, kAligned.data(), 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv_convert_aligned(nullptr, 64, packed.data(), 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv_convert_aligned(aligned.data(), 64, nullptr, 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv_convert_unaligned(nullptr, 64, kAligned.data(), 1));
    EXPECT_EQ(TLV_RC_ERROR, tlv_convert_unaligned(back.data(), 64, nullptr, 1));
}

// A length of 65531 is legal when packed, as 65531 + 4 = 65535 fits in 16 bits. Aligned, the value
// pads to 65532 and the element would reach 65536, so the repacking is refused despite ample
// capacity.
TEST(Aligned16, RepackingRefusesAValueTheAlignedSideCannotHold) {
    static const Bytes value(65531, 0x42);
    Bytes packed(4 + 4 + 65531, 0);
    ASSERT_EQ(TLV_RC_OK, tlv_array_add_tlv(packed.data(), static_cast<int32_t>(packed.size()), 1,
                                           65531, value.data(), 1));
    GuardedBuffer aligned(70000);
    EXPECT_EQ(TLV_RC_ERROR, tlv_convert_aligned(aligned.data(), 70000, packed.data(), 1));
    EXPECT_TRUE(aligned.canaries_intact());
}

}  // namespace
}  // namespace test_aligned16
