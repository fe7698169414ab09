// SPDX-License-Identifier: MIT
// Strict decoding (TLVU_CF_STRICT) and strings (TLVU_EF_STRING): what a
// strict call refuses where the lenient default stores what it can, in
// both decode forms, single-field access and the iterator.
#include <tlv/aligned.h>
#include <tlv/array16.h>
#include <tlv/array32.h>
#include <tlv/conversion.h>
#include <tlv/template.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/hook_recorder.hpp"
#include "support/wire.hpp"

namespace test_strict {
namespace {

using tlvtest::array_of;
using tlvtest::be16;
using tlvtest::be32;
using tlvtest::Bytes;
using tlvtest::concat;
using tlvtest::tlv;

constexpr const char *kDecoder = "tlvu_template_table_convert_tlv_to_struct";

struct Record {
    uint32_t value;
    uint16_t samples[3];
    uint8_t flag;   // flag and mask travel in one TLV
    uint32_t mask;
    char tag[8];
    uint32_t seen;  // written by the user-defined entry
};

enum : uint16_t { kValue = 1, kSamples, kStatus, kTag, kUser };

int32_t user_from(void *target, const void *value, int32_t length, int32_t) {
    if (length != 1) return 77;  // fails on anything but one byte
    static_cast<Record *>(target)->seen = *static_cast<const uint8_t *>(value);
    return TLV_RC_OK;
}

TLVU_TABLE_OF(record_table, TLVU_HEADER(Record, 0, nullptr),
              TLVU_ENDIAN_FIELD(kValue, Record, value),
              TLVU_ARRAY(kSamples, Record, samples, TLVU_EF_ENDIAN),
              TLVU_GROUP_HEAD(kStatus, Record, flag, TLVU_EF_ENDIAN),
              TLVU_GROUP_MEMBER(kStatus, Record, mask),
              TLVU_STRING_FIELD(kTag, Record, tag),
              TLVU_USERDEF(kUser, 0, nullptr, user_from, nullptr));

tlvu_template_table *table() { return TLVU_TABLE_PTR(record_table); }

Bytes text(const char *s, size_t n) { return Bytes(s, s + n); }
Bytes text(const char *s) { return text(s, std::strlen(s)); }

class Strict : public tlvtest::EngineTest {
protected:
    // Decodes into a caller's structure filled with 0xAB, by either form.
    int32_t decode(const Bytes &wire, uint32_t flags, bool reentrant, Record *out) {
        std::memset(out, 0xAB, sizeof *out);
        void *p = out;
        flags |= TLVU_CF_CALLER_MEM;
        const auto alloc = static_cast<int32_t>(wire.size());
        return reentrant
                   ? tlvu_table_convert_tlv_to_struct_r(&p, wire.data(), alloc, table(), flags,
                                                        nullptr)
                   : tlvu_table_convert_tlv_to_struct(&p, wire.data(), alloc, table(), flags);
    }
};

struct Case {
    const char *name;
    Bytes wire;
    int32_t strict_rc;
    std::string strict_message;  // the refusal's line (empty: none)
    int offset = 4;  // of the refused TLV: the re-entrant form's line ends with it
};

std::vector<Case> cases() {
    const std::string at = std::string(kDecoder) + ": entry[";
    return {
        {"a valid record", array_of({tlv(kValue, be32(9)), tlv(kTag, text("abc"))}), TLV_RC_OK, ""},
        {"a 4-byte field received with 2 bytes", array_of({tlv(kValue, {0xab, 0xab})}),
         TLV_RC_ERROR, at + "0] type[1]: length 2 differs from 4\n"},
        {"a 4-byte field received with 8 bytes", array_of({tlv(kValue, Bytes(8, 0xab))}),
         TLV_RC_ERROR, at + "0] type[1]: length 8 differs from 4\n"},
        {"a 4-byte field received empty", array_of({tlv(kValue, {})}), TLV_RC_ERROR,
         at + "0] type[1]: length 0 differs from 4\n"},
        {"an array element of the wrong size", array_of({tlv(kSamples, {1})}), TLV_RC_ERROR,
         at + "1] type[2]: length 1 differs from 2\n"},
        {"a group shorter than its members", array_of({tlv(kStatus, {1, 0, 0})}), TLV_RC_ERROR,
         at + "2] type[3]: length 3 differs from 5\n"},
        {"a field received twice", array_of({tlv(kValue, be32(1)), tlv(kValue, be32(2))}),
         TLV_RC_ERROR, at + "0] type[1]: received more than once\n", 12},
        {"a group received twice",
         array_of({tlv(kStatus, {1, 0, 0, 0, 2}), tlv(kStatus, {1, 0, 0, 0, 2})}), TLV_RC_ERROR,
         at + "2] type[3]: received more than once\n", 13},
        {"a failing from_tlv_fn", array_of({tlv(kUser, {1, 2})}), 77,
         at + "5] type[5]: from_tlv_fn failed with 0x4d\n"},
        {"a string that fills its field", array_of({tlv(kTag, text("abcdefgh"))}), TLV_RC_ERROR,
         at + "4] type[4]: string of 8 bytes does not fit 8\n"},
        {"a string with a NUL byte", array_of({tlv(kTag, text("a\0b", 3))}), TLV_RC_ERROR,
         at + "4] type[4]: string holds a NUL byte\n"},
    };
}

// Every row refuses under the flag, in both forms, with its one line (the
// re-entrant form's names the offset too); the same bytes decode with
// TLV_RC_OK without it.
TEST_F(Strict, RefusesWhatTheLenientDecodeStoresAnyway) {
    for (const Case &c : cases()) {
        for (bool reentrant : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reentrant ? " (_r)" : ""));
            Record r;
            log().reset();
            EXPECT_EQ(c.strict_rc, decode(c.wire, TLVU_CF_STRICT, reentrant, &r));
            if (c.strict_message.empty()) {
                EXPECT_TRUE(log().errors.empty()) << log().error_text();
            } else {
                ASSERT_EQ(1u, log().errors.size()) << log().error_text();
                std::string line = c.strict_message;
                if (reentrant)
                    line.insert(line.size() - 1, " at offset " + std::to_string(c.offset));
                EXPECT_EQ(line, log().errors[0]);
            }
            EXPECT_EQ(TLV_RC_OK, decode(c.wire, 0, reentrant, &r));
        }
    }
}

// Nothing of a refused TLV is stored; the lenient results stay as they
// always were: a short or long scalar converted by its own length, and as
// many bytes stored as both have.
TEST_F(Strict, StoresNothingOfARefusedTlvWhileTheLenientDecodeKeepsItsResults) {
    Record r;
    const Bytes short_value = array_of({tlv(kValue, be32(5)), tlv(kValue, {0xab, 0xab})});
    EXPECT_EQ(TLV_RC_ERROR, decode(short_value, TLVU_CF_STRICT, false, &r));
    EXPECT_EQ(5u, r.value);  // the first TLV, not the refused second
    struct Row {
        Bytes value;
        Bytes stored;  // the field's bytes
    };
    for (const Row &row : {Row{{0xab, 0xab}, {0xab, 0xab, 0, 0}},
                           Row{Bytes(8, 0xab), Bytes(4, 0xab)}, Row{{}, Bytes(4, 0)}}) {
        const Bytes wire = array_of({tlv(kValue, row.value)});
        Record *back = nullptr;
        ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_tlv_to_struct_r(
                                 reinterpret_cast<void **>(&back), wire.data(),
                                 static_cast<int32_t>(wire.size()), table(), 0, nullptr));
        EXPECT_EQ(row.stored, Bytes(reinterpret_cast<uint8_t *>(&back->value),
                                    reinterpret_cast<uint8_t *>(&back->value) + 4));
        tlvu_free(back, sizeof *back);
    }
}

// Under the flag a caller's structure is zero-filled first, so an absent
// field reads 0; without it the caller's bytes stay.
TEST_F(Strict, ZeroFillsTheCallersStructureSoAbsentFieldsReadZero) {
    const Bytes only_value = array_of({tlv(kValue, be32(3))});
    for (bool reentrant : {false, true}) {
        Record r;
        EXPECT_EQ(TLV_RC_OK, decode(only_value, TLVU_CF_STRICT, reentrant, &r));
        EXPECT_EQ(3u, r.value);
        EXPECT_EQ(0u, r.mask);
        EXPECT_EQ(0, r.tag[0]);
        EXPECT_EQ(0u, r.seen);
        EXPECT_EQ(TLV_RC_OK, decode(only_value, 0, reentrant, &r));
        EXPECT_EQ(0xababababu, r.mask);
    }
}

// Decoded strings end in a NUL and leave no stale byte; a value that does
// not fit keeps N - 1 bytes (lenient, with a message).
TEST_F(Strict, StringsAreTerminatedAndCutToTheirField) {
    struct Row {
        Bytes value;
        const char *stored;
        bool cut;
    };
    const Row rows[] = {
        {text(""), "", false},          {text("abc"), "abc", false},
        {text("abcdefg"), "abcdefg", false}, {text("abcdefgh"), "abcdefg", true},
        {text("abcdefghijk"), "abcdefg", true}, {text("a\0b", 3), "a", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.stored);
        Record r;
        log().reset();
        ASSERT_EQ(TLV_RC_OK, decode(array_of({tlv(kTag, row.value)}), 0, true, &r));
        EXPECT_STREQ(row.stored, r.tag);
        const size_t n = row.value.size() < 8 ? row.value.size() : 7;
        for (size_t i = n; i < 8; ++i) EXPECT_EQ(0, r.tag[i]) << "byte " << i;
        EXPECT_EQ(row.cut, !log().errors.empty());
        if (row.cut) {
            EXPECT_EQ(std::string(kDecoder) + ": entry[4] type[4]: string of " +
                          std::to_string(row.value.size()) + " bytes cut to 7\n",
                      log().errors[0]);
        }
    }
}

// Encoding sends a string's bytes up to its NUL (at most the field), and the
// size calculation counts the same.
TEST_F(Strict, EncodingSendsAStringWithoutItsTerminator) {
    for (const char *tag : {"", "ab", "abcdefg"}) {
        Record r{};
        std::memcpy(r.tag, tag, std::strlen(tag));
        void *buf = nullptr;
        int32_t len = 0, used = 0;
        ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_struct_to_tlv(&buf, &len, table(), &r, 0, &used, 0));
        EXPECT_EQ(used, tlvu_table_size(table(), &r));
        uint16_t length = 0;
        const void *value = nullptr;
        ASSERT_EQ(TLV_RC_OK, tlv_array_find_tlv(buf, kTag, &length, &value, 1));
        EXPECT_EQ(std::strlen(tag), length);
        EXPECT_EQ(0, std::memcmp(value, tag, length));
        tlvu_free(buf, static_cast<uint32_t>(len));
    }
}

// A string field whose bytes hold no NUL would not come back (a strict
// decode refuses it, a lenient one cuts it): encoding refuses it, into the
// caller's memory and into the library's, which it releases.
TEST_F(Strict, EncodingRefusesAStringWithoutANul) {
    Record full{};
    std::memcpy(full.tag, "abcdefgh", 8);
    uint8_t out[128];
    void *buf = out;
    int32_t len = sizeof out, used = 0;
    EXPECT_EQ(TLV_RC_ERROR, tlvu_table_convert_struct_to_tlv(&buf, &len, table(), &full, 0, &used,
                                                             TLVU_CF_CALLER_MEM));
    buf = nullptr;
    len = 0;
    EXPECT_EQ(TLV_RC_ERROR, tlvu_table_convert_struct_to_tlv(&buf, &len, table(), &full, 0, &used, 0));
    EXPECT_EQ(nullptr, buf);
    EXPECT_EQ(0, len);
    full.tag[7] = '\0';  // seven bytes and the NUL: sent
    buf = out;
    len = sizeof out;
    EXPECT_EQ(TLV_RC_OK, tlvu_table_convert_struct_to_tlv(&buf, &len, table(), &full, 0, &used,
                                                          TLVU_CF_CALLER_MEM));
}

// A string's bytes are a value like any other to the other layouts: the
// width conversion and the aligned repacking carry them unchanged, and they
// come back to the same array.
TEST_F(Strict, StringsCrossEveryLayoutAsTheyAre) {
    Record r{};
    std::memcpy(r.tag, "abc", 3);
    uint8_t packed[128];
    void *buf = packed;
    int32_t len = sizeof packed, used = 0;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_struct_to_tlv(&buf, &len, table(), &r, 0, &used,
                                                          TLVU_CF_CALLER_MEM));
    const Bytes original(packed, packed + used);

    void *wide = nullptr, *back = nullptr;
    uint32_t wide_size = 0, wide_used = 0, back_size = 0, back_used = 0;
    ASSERT_EQ(TLV_RC_OK, tlv_conv_to_thirtytwo(packed, table(), &wide, &wide_size, 0, &wide_used));
    const void *cursor = nullptr, *value = nullptr;
    uint32_t type = 0, length = 0;
    bool seen = false;
    for (int32_t i = 0; i < tlv32_array_get_num_tlvs(wide, 1); ++i) {
        ASSERT_EQ(TLV_RC_OK, tlv32_array_get_next_tlv(wide, &type, &length, &value, 1, &cursor));
        if (type != kTag) continue;
        seen = true;
        EXPECT_EQ(3u, length);
        EXPECT_EQ(0, std::memcmp(value, "abc", 3));
    }
    EXPECT_TRUE(seen);
    ASSERT_EQ(TLV_RC_OK, tlv_conv_to_sixteen(wide, table(), &back, &back_size, 0, &back_used));
    EXPECT_EQ(original, Bytes(static_cast<uint8_t *>(back), static_cast<uint8_t *>(back) + back_used));
    tlvu_free(wide, wide_size);
    tlvu_free(back, back_size);

    uint8_t aligned[256], unaligned[256];
    ASSERT_EQ(TLV_RC_OK, tlv_convert_aligned(aligned, sizeof aligned, packed, 1));
    uint16_t length16 = 0;
    ASSERT_EQ(TLV_RC_OK, tlv_aligned_array_find_tlv(aligned, kTag, &length16, &value, 1));
    EXPECT_EQ(3, length16);
    EXPECT_EQ(0, std::memcmp(value, "abc", 3));
    ASSERT_EQ(TLV_RC_OK, tlv_convert_unaligned(unaligned, sizeof unaligned, aligned, 1));
    EXPECT_EQ(original, Bytes(unaligned, unaligned + used));
}

// A fixed array of strings: each element is a string of its own.
TEST_F(Strict, AFixedArrayOfStringsRoundTrips) {
    struct Names {
        char names[3][6];
    };
    TLVU_TABLE_OF(names_table, TLVU_HEADER(Names, 0, nullptr), TLVU_STRING_ARRAY(1, Names, names));
    Names source{};
    std::memcpy(source.names[0], "ab", 2);
    std::memcpy(source.names[2], "cdefg", 5);
    uint8_t out[128];
    void *buf = out;
    int32_t len = sizeof out, used = 0;
    ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_struct_to_tlv(&buf, &len, TLVU_TABLE_PTR(names_table),
                                                          &source, 0, &used, TLVU_CF_CALLER_MEM));
    EXPECT_EQ(4 + (4 + 2) + (4 + 0) + (4 + 5), used);
    Names back;
    std::memset(&back, 0x7f, sizeof back);
    void *p = &back;
    EXPECT_EQ(TLV_RC_OK, tlvu_table_convert_tlv_to_struct_r(&p, out, used, TLVU_TABLE_PTR(names_table),
                                                            TLVU_CF_CALLER_MEM, nullptr));
    EXPECT_STREQ("ab", back.names[0]);
    EXPECT_STREQ("", back.names[1]);
    EXPECT_STREQ("cdefg", back.names[2]);
    EXPECT_EQ(TLV_RC_OK,
              tlvu_table_convert_tlv_to_struct_r(&p, out, used, TLVU_TABLE_PTR(names_table),
                                                 TLVU_CF_CALLER_MEM | TLVU_CF_STRICT, nullptr));
    std::memcpy(source.names[1], "ghijkl", 6);  // fills its element: refused
    EXPECT_EQ(TLV_RC_ERROR, tlvu_table_convert_struct_to_tlv(&buf, &len, TLVU_TABLE_PTR(names_table),
                                                             &source, 0, &used, TLVU_CF_CALLER_MEM));
}

// Single-field access and the iterator follow the flag too.
TEST_F(Strict, SingleFieldAccessAndTheIteratorRefuseUnderTheFlag) {
    uint32_t v = 0;
    const Bytes twice = array_of({tlv(kValue, be32(1)), tlv(kValue, be32(2))});
    const auto size = [](const Bytes &b) { return static_cast<int32_t>(b.size()); };
    EXPECT_EQ(TLV_RC_OK, tlvu_get_field(&v, twice.data(), size(twice), kValue, 0, table()));
    EXPECT_EQ(1u, v);
    EXPECT_EQ(TLV_RC_ERROR,
              tlvu_get_field_r(&v, twice.data(), size(twice), kValue, TLVU_CF_STRICT, table()));
    const Bytes short_value = array_of({tlv(kValue, {1, 2})});
    EXPECT_EQ(TLV_RC_ERROR, tlvu_get_field(&v, short_value.data(), size(short_value), kValue,
                                           TLVU_CF_STRICT, table()));
    char tag[8];
    const Bytes long_tag = array_of({tlv(kTag, text("abcdefghij"))});
    EXPECT_EQ(TLV_RC_OK, tlvu_get_field_r(tag, long_tag.data(), size(long_tag), kTag, 0, table()));
    EXPECT_STREQ("abcdefg", tag);
    EXPECT_EQ(TLV_RC_ERROR, tlvu_get_field_r(tag, long_tag.data(), size(long_tag), kTag,
                                             TLVU_CF_STRICT, table()));

    const Bytes samples = array_of({tlv(kSamples, be16(1)), tlv(kSamples, {2})});
    for (uint32_t flags : {0u, uint32_t{TLVU_CF_STRICT}}) {
        tlvu_field_itr itr;
        ASSERT_EQ(TLV_RC_OK,
                  tlvu_field_itr_init(&itr, samples.data(), size(samples), table(), flags, kSamples));
        uint16_t s = 0;
        EXPECT_EQ(TLV_RC_OK, tlvu_field_itr_get_next(&s, &itr));
        EXPECT_EQ(1, s);
        EXPECT_EQ(flags != 0 ? TLV_RC_ERROR : TLV_RC_OK, tlvu_field_itr_get_next(&s, &itr));
    }
}

// The table check refuses the string flag where it cannot apply.
TEST_F(Strict, TheTableCheckRefusesStringsThatCannotBeStrings) {
    struct S {
        char name[4];
    };
    for (uint32_t flags : {uint32_t{TLVU_EF_STRING | TLVU_EF_ENDIAN},
                           uint32_t{TLVU_EF_STRING | TLVU_EF_USERDEF},
                           uint32_t{TLVU_EF_STRING | TLVU_EF_GROUP | TLVU_EF_GROUP_HEAD}}) {
        SCOPED_TRACE(flags);
        TLVU_TABLE_OF(t, TLVU_HEADER(S, 0, nullptr), TLVU_FIELD(1, S, name, flags));
        int32_t bad = -2;
        EXPECT_EQ(TLV_RC_BAD_PARAM, tlvu_table_check(TLVU_TABLE_PTR(t), &bad));
        EXPECT_EQ(0, bad);
    }
    int32_t bad = -2;
    EXPECT_EQ(TLV_RC_OK, tlvu_table_check(table(), &bad));
}

}  // namespace
}  // namespace test_strict
