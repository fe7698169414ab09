// SPDX-License-Identifier: MIT
// The decode reports of the compiled codecs: for each kind of damage the
// reason, offset, numbers and path of the engine's re-entrant decode under
// the generated table, the steps named after the fields, nothing printed;
// and the same reports in the C++ results.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/wire.hpp"
#include "tlvc_subjects.hpp"

namespace test_generated_report {
namespace {

using tlvtest::array_of;
using tlvtest::be16;
using tlvtest::be32;
using tlvtest::Bytes;
using tlvtest::concat;
using tlvtest::header;
using tlvtest::host;
using tlvtest::tlv;

// The line is formatted into a local buffer, bounded by its size, and copied into the returned
// string before the buffer goes away.
std::string line_of(const tlvu_decode_report &r) {
    char text[4096];
    tlvu_decode_report_format(&r, text, sizeof text);
    return text;
}

// The reports of one input from the compiled codec and from the engine.
struct Reports {
    // The codes the two calls returned, kept apart from the status stored inside each report so
    // that both can be checked.
    int32_t compiled_rc, engine_rc;
    tlvu_decode_report compiled, engine;
    std::string printed;  // what the compiled codec wrote to standard output
};

// Runs `decode` with standard output captured.
template <class F>
std::string printed_by(F decode) {
    // Text already buffered by earlier code must go out before the capture starts, or it would be
    // counted as output of `decode`. Captures cannot be nested, since googletest allows one stdout
    // capturer at a time.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    decode();
    // What `decode` left in the stdio buffer has to reach the captured stream before it is read
    // back, or a print would go unnoticed.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Into memory of `capacity` bytes (the structure's bound), or into library
// memory (`capacity` -1, no bound).
template <class T>
Reports decode_both(const Bytes &wire, uint32_t flags, int32_t capacity) {
    using S = tlvc_subjects::Subject<T>;
    const auto size = static_cast<int32_t>(wire.size());
    Reports r{};
    if (capacity >= 0) {
        // Whole 64-bit words keep the memory aligned for a structure. The division rounds down and
        // the extra word makes up for it: 4096 bytes give 513 words, and a capacity of 0 still has
        // one. The decoders are told `capacity`, not the rounded size, and each has its own zeroed
        // block, so neither sees what the other wrote.
        std::vector<uint64_t> compiled(static_cast<size_t>(capacity) / 8 + 1),
            engine(compiled.size());
        r.printed = printed_by([&] {
            r.compiled_rc = S::decode_report(reinterpret_cast<T *>(compiled.data()), capacity,
                                             wire.data(), size, flags, nullptr, &r.compiled);
        });
        // The engine takes the address of a pointer. With TLVU_CF_CALLER_MEM that pointer must
        // already lead to the memory to fill.
        void *p = engine.data();
        // The engine's output is captured too, but dropped: the rule that nothing is printed is
        // asserted of the compiled codec alone.
        printed_by([&] {
            r.engine_rc = tlvu_table_convert_tlv_to_struct_report(
                &p, wire.data(), size, S::table(), flags | TLVU_CF_CALLER_MEM, nullptr, capacity,
                &r.engine);
        });
        return r;
    }
    // Both pointers start as null, so that after a refused decode the code below can tell whether
    // there is memory to free.
    T *compiled = nullptr;
    void *engine = nullptr;
    int32_t compiled_size = 0, engine_size = 0;
    r.printed = printed_by([&] {
        r.compiled_rc = S::decode_alloc_report(&compiled, &compiled_size, wire.data(), size, flags,
                                               nullptr, -1, &r.compiled);
    });
    // Without TLVU_CF_CALLER_MEM the engine allocates the structure itself and hands it back
    // through `engine`. Unlike the compiled call, it has no argument that returns the size.
    printed_by([&] {
        r.engine_rc = tlvu_table_convert_tlv_to_struct_report(&engine, wire.data(), size,
                                                              S::table(), flags, nullptr, -1,
                                                              &r.engine);
    });
    if (compiled != nullptr) tlvu_free(compiled, static_cast<uint32_t>(compiled_size));
    // tlvu_free takes the size of the block, so the engine's is worked out again from the same
    // wire and table. The wire must therefore be unchanged since the decode.
    printed_by([&] {
        if (engine != nullptr &&
            tlvu_table_get_struct_size_from_tlv(&engine_size, wire.data(),
                                                static_cast<uint32_t>(size), S::table()) == TLV_RC_OK)
            tlvu_free(engine, static_cast<uint32_t>(engine_size));
    });
    return r;
}

// Compares everything except the names, which differ by design: the engine's steps carry entry
// numbers where the compiled codec's carry field names.
void expect_same_report(const tlvu_decode_report &compiled, const tlvu_decode_report &engine) {
    EXPECT_EQ(compiled.status, engine.status);
    EXPECT_EQ(compiled.reason, engine.reason);
    EXPECT_EQ(compiled.offset, engine.offset);
    EXPECT_EQ(compiled.length, engine.length);
    EXPECT_EQ(compiled.expected, engine.expected);
    // Fatal, because the loop indexes both paths up to the engine's depth. It leaves this helper
    // only; the caller goes on with its remaining checks.
    ASSERT_EQ(compiled.depth, engine.depth);
    for (int32_t i = 0; i < engine.depth; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(compiled.path[i].entry, engine.path[i].entry);
        EXPECT_EQ(compiled.path[i].type, engine.path[i].type);
        EXPECT_EQ(compiled.path[i].element, engine.path[i].element);
        // A step the schema names (an entry's) has its field's name.
        EXPECT_EQ(compiled.path[i].name != nullptr, compiled.path[i].entry >= 0);
    }
}

// The terminating NUL is left out, so text("abcdefgh") is 8 bytes on the wire and leaves no room
// for a terminator in a string[8].
Bytes text(const char *s) { return Bytes(s, s + std::strlen(s)); }

// Nodes are in host order.
Bytes node_of(std::initializer_list<Bytes> elements) { return array_of(elements, false); }
// In a node, type 1 is the value and type 2 a child, whose bytes are a whole encoded node. The
// `false` selects host order for the headers and has to match that of node_of.
Bytes node_value(int32_t v) { return tlv(1, host(v), false); }
Bytes node_child(const Bytes &child) { return tlv(2, child, false); }

// A chain of `levels` nodes below the outermost.
Bytes node_chain(int levels) {
    // Built from the inside out: the innermost node holds the value 0 and each pass wraps the
    // result as the only child of a new node. node_chain(2) is 12 bytes for the innermost node
    // plus 8 (a count and a header) per level, 28 in all.
    Bytes n = node_of({node_value(0)});
    for (int k = 0; k < levels; ++k) n = node_of({node_child(n)});
    return n;
}

using Decode = Reports (*)(const Bytes &, uint32_t, int32_t);

// One damaged or valid input with the outcome expected of both decoders. `decode` is an instance
// of decode_both, so cases for different messages fit in one table.
struct Case {
    const char *what;
    Decode decode;
    Bytes wire;
    uint32_t flags;
    int32_t capacity;  // -1: library memory
    // Expected as the return code of both decoders. It need not be a TLV_RC constant: the callback
    // case expects 7, the converter's own code passed through.
    int32_t status;
    int32_t reason;
    const char *line;  // the formatted report, when it is asserted
};

// Offsets count from the start of the outermost input, also for damage inside nested values, and
// point at the header of the TLV at fault. The second id, for example, comes after the count (4),
// the first id (8) and a TLV of 6 bytes, so at 18.
std::vector<Case> cases() {
    // The cases with flags 0 show damage that is refused without strict decoding as well:
    // truncation, a full array, a bad tree, too deep nesting and lack of memory.
    const uint32_t strict = TLVU_CF_STRICT;
    // An intact point of 4 + 6 + 8 = 18 bytes. When 5 zero bytes follow it inside `where`, the
    // report gives the offset of the field's header, 12, and not that of the first surplus byte,
    // 34.
    const Bytes point = array_of({tlv(1, be16(3)), tlv(2, be32(4))});
    // A child with a child of its own, which is accepted only as the last of its siblings. The
    // tree case puts another node after it, and the report points at this one, at 4 + 4 + 4 + 8 =
    // 20.
    const Bytes grown = node_of({node_value(2), node_child(node_of({node_value(3)}))});
    constexpr int32_t room = 4096;
    // In the first case the tree's header is at 4 + 5 = 9 and its value at 13. The count and the
    // node's value take 4 + 8, so the child's header is at 25, its value at 29 and, after its
    // count, the wrong TLV at 33. In the second case `where` holds 10 bytes, but its count, the
    // inner header and the claimed 40 bytes need 4 + 4 + 40 = 48.
    return {
        {"a wrong length two levels down", decode_both<wrapper>,
         array_of({tlv(1, {7}),
                   tlv(2, node_of({node_value(5), node_child(node_of({tlv(1, {1, 2}, false)}))}))}),
         strict, room, TLV_RC_ERROR, TLVU_DR_WRONG_LENGTH,
         "wrapper.tree.children.value: length 2 differs from 4 at offset 33"},
        {"a damaged length in a nested value", decode_both<record>,
         array_of({tlv(1, be32(7)), tlv(8, concat({be32(1), header(1, 40), be16(3)}))}), 0, -1,
         TLV_RC_TRUNCATED, TLVU_DR_TRUNCATED,
         "record.where.type[1]: runs past the end of its bytes (48 of 10) at offset 20"},
        {"a count word cut short", decode_both<record>, Bytes{0, 0, 0}, 0, -1, TLV_RC_TRUNCATED,
         TLVU_DR_TRUNCATED, "array: runs past the end of its bytes (4 of 3) at offset 0"},
        {"a field received twice", decode_both<record>,
         array_of({tlv(1, be32(7)), tlv(2, host(uint16_t{80})), tlv(1, be32(8))}), strict, room,
         TLV_RC_ERROR, TLVU_DR_RECEIVED_TWICE, "record.id: received more than once at offset 18"},
        {"a string with a NUL", decode_both<record>, array_of({tlv(6, {'a', 'b', 0, 'c'})}),
         strict, -1, TLV_RC_ERROR, TLVU_DR_STRING_NUL,
         "record.name: string holds a NUL byte at offset 4"},
        {"a string that fills its field", decode_both<record>,
         array_of({tlv(6, text("abcdefgh"))}), strict, room, TLV_RC_ERROR,
         TLVU_DR_STRING_TOO_LONG, nullptr},
        {"one sample more than the array holds", decode_both<record>,
         array_of({tlv(7, be16(1)), tlv(7, be16(2)), tlv(7, be16(3)), tlv(7, be16(4))}), 0, -1,
         TLV_RC_ARRAY_FULL, TLVU_DR_ARRAY_FULL,
         "record.samples: more elements than the 3 the array holds at offset 22"},
        {"a tree", decode_both<wrapper>,
         array_of({tlv(2, node_of({node_value(1), node_child(grown),
                                   node_child(node_of({node_value(4)}))}))}),
         0, -1, TLV_RC_ERROR, TLVU_DR_TREE,
         "wrapper.tree.children: has elements of its own and is not the last at offset 20"},
        {"nesting past the limit", decode_both<node>, node_chain(TLVU_MAX_NESTING + 1), 0, -1,
         TLV_RC_ERROR, TLVU_DR_NESTING, nullptr},
        {"nesting at the limit", decode_both<node>, node_chain(TLVU_MAX_NESTING), 0, -1,
         TLV_RC_OK, TLVU_DR_NONE, "ok"},
        {"an unknown type inside a nested value, reported", decode_both<record>,
         array_of({tlv(8, array_of({tlv(9, {}), tlv(1, be16(3))})), tlv(1, be32(7))}),
         TLVU_CF_REPORT_UNKNOWN, room, TLV_RC_UNKNOWN_TYPE, TLVU_DR_UNKNOWN_TYPE,
         "record.where.type[9]: unknown type at offset 12"},
        {"a structure larger than its memory", decode_both<record>,
         array_of({tlv(14, be32(1)), tlv(14, be32(2))}), 0, static_cast<int32_t>(sizeof(record)),
         TLV_RC_NO_MEMORY, TLVU_DR_CAPACITY, nullptr},
        {"a failing from_tlv_fn", decode_both<record>, array_of({tlv(11, {1, 2, 3})}), strict,
         room, 7, TLVU_DR_CALLBACK, "record.blob: from_tlv_fn failed with 0x7 at offset 4"},
        {"a nested value with bytes after its elements", decode_both<record>,
         array_of({tlv(1, be32(7)), tlv(8, concat({point, Bytes(5, 0)}))}), strict, -1,
         TLV_RC_ERROR, TLVU_DR_EXTRA_BYTES, "record.where: 5 bytes after its elements at offset 12"},
        {"a wrong length in the table-driven core", decode_both<large>,
         array_of({tlv(297, be16(1)), tlv(300, {1, 2})}), strict, room, TLV_RC_ERROR,
         TLVU_DR_WRONG_LENGTH, "large.va0: length 2 differs from 1 at offset 10"},
    };
}

// Each damage: the engine's status and report, with names, in one line
// (asserted for some), and nothing printed.
TEST(GeneratedReports, GiveTheEnginesReportWithFieldNames) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.what);
        const Reports r = c.decode(c.wire, c.flags, c.capacity);
        // The return codes are checked against the table here; the status inside the reports is
        // only compared between the two decoders.
        EXPECT_EQ(r.compiled_rc, c.status);
        EXPECT_EQ(r.engine_rc, c.status);
        EXPECT_EQ(r.compiled.reason, c.reason);
        // Since the compiled reason was just checked against the table, equality with the engine's
        // report covers the engine's reason too.
        expect_same_report(r.compiled, r.engine);
        EXPECT_EQ(r.printed, "");
        // Cases without a line still have their status, reason, offset and path checked above.
        if (c.line != nullptr) {
            EXPECT_EQ(line_of(r.compiled), c.line);
        }
    }
}

// Without a report the compiled decode answers as with one.
TEST(GeneratedReports, ANullReportChangesNothing) {
    // The same field twice, which strict decoding refuses, so the failing path runs with no report
    // to fill.
    const Bytes wire = array_of({tlv(1, be32(7)), tlv(1, be32(8))});
    record r;
    EXPECT_EQ(record_decode_report(&r, sizeof r, wire.data(), static_cast<int32_t>(wire.size()),
                                   TLVU_CF_STRICT, nullptr, nullptr),
              TLV_RC_ERROR);
    record *p = nullptr;
    int32_t size = 0;
    // The last argument is the absent report; the -1 before it means no bound on the allocated
    // size.
    EXPECT_EQ(record_decode_alloc_report(&p, &size, wire.data(), static_cast<int32_t>(wire.size()),
                                         TLVU_CF_STRICT, nullptr, -1, nullptr),
              TLV_RC_ERROR);
    tlvu_free(p, static_cast<uint32_t>(size));
}

// The C++ results carry the report: the compiled codec's with names, the
// engine's (tlv::table<T>) with entry numbers, into library memory and the
// caller's.
TEST(GeneratedReports, TheCxxResultsCarryThem) {
    const Bytes wire =
        array_of({tlv(1, {7}),
                  tlv(2, node_of({node_value(5), node_child(node_of({tlv(1, {1, 2}, false)}))}))});
    const std::string named = "wrapper.tree.children.value: length 2 differs from 4 at offset 33";
    // Entry numbers count from 0 in table order while types come from the wire: the tree is entry
    // 1 with type 2, and a node's value entry 0 with type 1.
    const std::string numbered =
        "entry[1] type[2].entry[1] type[2].entry[0] type[1]: length 2 differs from 4 at offset 33";

    const auto owned = wrapper_codec().decode(wire.data(), wire.size());
    EXPECT_EQ(owned.error(), tlv::status::error);
    EXPECT_EQ(owned.report().reason(), tlv::decode_reason::wrong_length);
    EXPECT_EQ(owned.report().line(), named);
    // 64-bit words again for alignment; the capacity is passed in bytes, 64 * 8 = 512.
    std::vector<uint64_t> memory(64);
    const auto into = wrapper_codec().decode_into(wire.data(), wire.size(), memory.data(),
                                                  memory.size() * 8);
    EXPECT_EQ(into.report().line(), named);

    // The same bytes through the engine's table give the same reason and offset, and only the path
    // is written differently.
    const auto engine = wrapper_tlv_table().decode(wire.data(), wire.size());
    EXPECT_EQ(engine.error(), tlv::status::error);
    EXPECT_EQ(engine.report().line(), numbered);

    // A success reports no reason.
    const Bytes fine = array_of({tlv(1, {7}), tlv(2, node_of({node_value(5)}))});
    // Here the node's value has its full 4 bytes, so the result must hold a report even though
    // nothing failed.
    const auto ok = wrapper_codec().decode(fine.data(), fine.size());
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.report().reason(), tlv::decode_reason::none);
    EXPECT_EQ(ok.report().line(), "ok");
}

}  // namespace
}  // namespace test_generated_report
