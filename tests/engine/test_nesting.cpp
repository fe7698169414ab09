// SPDX-License-Identifier: MIT
// Bounded nesting: every operation that recurses into nested arrays works
// with arrays nested TLVU_MAX_NESTING levels deep and refuses one level
// more with one message, nothing left allocated and nothing written outside
// its buffers.  Each runs on a thread with a 256 KiB stack, the size that
// applications give their worker threads, under a recursive table.
#include <tlv/conversion.h>
#include <tlv/template.h>

#include <functional>
#include <string>
#include <vector>

#include "support/hook_recorder.hpp"
#include "support/recursive_chain.hpp"
#include "support/small_stack.hpp"

namespace {

using tlvtest::Bytes;
using tlvtest::ChainNode;
using tlvtest::chain_array16;
using tlvtest::chain_array32;
using tlvtest::chain_id;
using tlvtest::chain_nodes;
using tlvtest::chain_table;

constexpr int kLimit = TLVU_MAX_NESTING;

std::string too_deep(const char *who) {
    return std::string(who) + ": nesting deeper than 64 levels\n";
}

// Nodes 0 to depth of a decoded chain hold their ids, starting at `first`.
bool holds_chain(const ChainNode *nodes, int first, int depth) {
    for (int k = first; k <= depth; ++k)
        if (nodes[k - first].id != chain_id(k)) return false;
    return true;
}

// What one run of an operation gave: its result (a status or a size) and
// whether its output is right: the chain it was given when it succeeded,
// nothing handed out when it failed.
struct Outcome {
    int64_t result;
    bool output_right;
};

// One recursive operation on a chain of `depth` levels.  It releases what
// it obtained from the library before it returns.
struct Operation {
    const char *name;
    std::function<Outcome(int depth)> run;
    int64_t done;     // the result at the limit
    int64_t refused;  // the result one level deeper
    const char *who;  // the operation that reports the refusal
};

// Single-field access and the iterator decode a nested value into the
// caller's target, which holds the entry's own size: the entries that lead
// to the chain here are large enough for a whole chain at the limit.
struct Wrapper {
    ChainNode chain[kLimit + 2];
};

constexpr uint16_t kWrapped = 9, kHeld = 10;
constexpr int32_t kChainRoom = static_cast<int32_t>(sizeof(ChainNode)) * (kLimit + 2);

tlvu_template_table *wrapper_table() {
    static TLVU_TABLE(table, 1) = {
        TLVU_HEADER(Wrapper, 0, nullptr),
        {TLVU_ENTRY(kWrapped, kChainRoom, 0, 0, nullptr, nullptr, nullptr, nullptr, 0,
                    chain_table()),
         TLVU_END}};
    return TLVU_TABLE_PTR(table);
}

// A variable array of chains, each in a slot of kChainRoom bytes.
struct Holder {
    uint32_t n;
};

tlvu_template_table *holder_table() {
    static TLVU_TABLE(table, 1) = {
        TLVU_HEADER(Holder, 0, nullptr),
        {TLVU_ENTRY(kHeld, kChainRoom, TLVU_I32(sizeof(Holder)), TLVU_EF_VAR_ARRAY, nullptr,
                    nullptr, nullptr, nullptr, 0, chain_table()),
         TLVU_END}};
    return TLVU_TABLE_PTR(table);
}

Outcome decode(int depth) {
    const Bytes array = chain_array16(depth);
    void *p = nullptr;
    const int32_t rc = tlvu_table_convert_tlv_to_struct(&p, array.data(),
                                                        static_cast<int32_t>(array.size()),
                                                        chain_table(), 0);
    const bool right = rc == TLV_RC_OK
                           ? p != nullptr && holds_chain(static_cast<ChainNode *>(p), 0, depth)
                           : p == nullptr;
    if (p != nullptr) tlvu_free(p, static_cast<uint32_t>(sizeof(ChainNode) * (depth + 1)));
    return {rc, right};
}

Outcome struct_size(int depth) {
    const Bytes array = chain_array16(depth);
    int32_t size = 0;
    const int32_t rc = tlvu_table_get_struct_size_from_tlv(
        &size, array.data(), static_cast<uint32_t>(array.size()), chain_table());
    return {rc, rc != TLV_RC_OK || size == static_cast<int32_t>(sizeof(ChainNode)) * (depth + 1)};
}

Outcome get_field(int depth) {
    // The wrapper's array is level 0, the chain starts one level below it.
    const Bytes array = tlvtest::array_of({tlvtest::tlv(kWrapped, chain_array16(depth - 1))});
    std::vector<ChainNode> target(kLimit + 2);
    const int32_t rc = tlvu_get_field(target.data(), array.data(),
                                      static_cast<int32_t>(array.size()), kWrapped, 0,
                                      wrapper_table());
    return {rc, rc != TLV_RC_OK || holds_chain(target.data(), 0, depth - 1)};
}

Outcome iterate(int depth) {
    // The holder's array is level 0, the chain starts one level below it.
    const Bytes array = tlvtest::array_of({tlvtest::tlv(kHeld, chain_array16(depth - 1))});
    tlvu_field_itr itr;
    std::vector<ChainNode> target(kLimit + 2);
    int32_t rc = tlvu_field_itr_init(&itr, array.data(), static_cast<int32_t>(array.size()),
                                     holder_table(), 0, kHeld);
    if (rc == TLV_RC_OK) rc = tlvu_field_itr_get_next(target.data(), &itr);
    return {rc, rc != TLV_RC_OK || holds_chain(target.data(), 0, depth - 1)};
}

Outcome encode_into_library_buffer(int depth, tlvu_template_table *table) {
    std::vector<ChainNode> nodes = chain_nodes(depth);
    nodes.resize(depth + 2);  // an endless count reads one node past the limit's
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    const int32_t rc = tlvu_table_convert_struct_to_tlv(&buf, &len, table, nodes.data(), 0,
                                                        &used, 0);
    const bool right =
        rc == TLV_RC_OK
            ? buf != nullptr && len == used &&
                  Bytes(static_cast<uint8_t *>(buf), static_cast<uint8_t *>(buf) + used) ==
                      chain_array16(depth)
            : buf == nullptr && len == 0;
    if (buf != nullptr) tlvu_free(buf, static_cast<uint32_t>(len));
    return {rc, right};
}

Outcome encode_into_caller_buffer(int depth) {
    const std::vector<ChainNode> nodes = chain_nodes(depth);
    const Bytes expected = chain_array16(depth);
    tlvtest::GuardedBuffer buffer(expected.size());
    void *buf = buffer.data();
    int32_t len = static_cast<int32_t>(expected.size()), used = 0;
    const int32_t rc = tlvu_table_convert_struct_to_tlv(
        &buf, &len, chain_table(), const_cast<ChainNode *>(nodes.data()), 0, &used,
        TLVU_CF_CALLER_MEM);
    return {rc, buffer.canaries_intact() && (rc != TLV_RC_OK || buffer.head(expected.size()) ==
                                                                    expected)};
}

Outcome table_size(int depth) {
    std::vector<ChainNode> nodes = chain_nodes(depth);
    const int32_t size = tlvu_table_size(chain_table(), nodes.data());
    return {size, true};
}

Outcome convert_to_32(int depth) {
    const Bytes in = chain_array16(depth);
    void *out = nullptr;
    uint32_t size = 0, used = 0;
    const int32_t rc = tlv_conv_to_thirtytwo(in.data(), chain_table(), &out, &size, 0, &used);
    const bool right = rc == TLV_RC_OK ? out != nullptr && Bytes(static_cast<uint8_t *>(out),
                                                                 static_cast<uint8_t *>(out) +
                                                                     size) == chain_array32(depth)
                                       : out == nullptr;
    if (out != nullptr) tlvu_free(out, size);
    return {rc, right};
}

Outcome convert_to_16(int depth) {
    const Bytes in = chain_array32(depth);
    void *out = nullptr;
    uint32_t size = 0, used = 0;
    const int32_t rc = tlv_conv_to_sixteen(in.data(), chain_table(), &out, &size, 0, &used);
    const bool right = rc == TLV_RC_OK ? out != nullptr && Bytes(static_cast<uint8_t *>(out),
                                                                 static_cast<uint8_t *>(out) +
                                                                     size) == chain_array16(depth)
                                       : out == nullptr;
    if (out != nullptr) tlvu_free(out, size);
    return {rc, right};
}

int64_t size16(int depth) { return static_cast<int64_t>(chain_array16(depth).size()); }
int64_t size32(int depth) { return static_cast<int64_t>(chain_array32(depth).size()); }

const std::vector<Operation> &operations() {
    static const std::vector<Operation> ops = {
        {"decode", decode, TLV_RC_OK, TLV_RC_ERROR,
         "tlvu_template_table_get_struct_size_from_tlv"},
        {"size pass", struct_size, TLV_RC_OK, TLV_RC_ERROR,
         "tlvu_template_table_get_struct_size_from_tlv"},
        {"single field", get_field, TLV_RC_OK, TLV_RC_ERROR,
         "tlvu_template_table_get_struct_size_from_tlv"},
        {"iterator", iterate, TLV_RC_OK, TLV_RC_ERROR,
         "tlvu_template_table_get_struct_size_from_tlv"},
        {"encode, library buffer",
         [](int depth) { return encode_into_library_buffer(depth, chain_table()); }, TLV_RC_OK,
         TLV_RC_ERROR, "tlvu_template_table_size"},
        {"encode, caller buffer", encode_into_caller_buffer, TLV_RC_OK, TLV_RC_ERROR,
         "tlvu_template_table_size"},
        {"size calculation", table_size, size16(kLimit), -1, "tlvu_template_table_size"},
        {"conversion to 32 bits", convert_to_32, TLV_RC_OK, TLV_RC_ERROR,
         "tlv_req_size_thirtytwo"},
        {"required size, 32 bits",
         [](int depth) {
             const Bytes in = chain_array16(depth);
             return Outcome{tlv_req_size_thirtytwo(in.data(), chain_table()), true};
         },
         size32(kLimit), 0, "tlv_req_size_thirtytwo"},
        {"conversion to 16 bits", convert_to_16, TLV_RC_OK, TLV_RC_ERROR, "tlv_req_size_sixteen"},
        {"required size, 16 bits",
         [](int depth) {
             const Bytes in = chain_array32(depth);
             return Outcome{tlv_req_size_sixteen(in.data(), chain_table()), true};
         },
         size16(kLimit), 0, "tlv_req_size_sixteen"},
    };
    return ops;
}

class Nesting : public tlvtest::EngineTest {};

TEST_F(Nesting, EveryRecursiveOperationWorksAtTheLimitAndRefusesOneLevelMore) {
    for (const Operation &op : operations()) {
        for (const int depth : {kLimit, kLimit + 1}) {
            SCOPED_TRACE(std::string(op.name) + ", depth " + std::to_string(depth));
            log().reset();
            Outcome outcome{};
            const size_t used = tlvtest::run_on_small_stack([&] { outcome = op.run(depth); });
            ASSERT_NE(0u, used) << "thread not started";
            if (depth == kLimit) {
                EXPECT_EQ(op.done, outcome.result);
                EXPECT_TRUE(outcome.output_right);
                EXPECT_TRUE(log().errors.empty()) << log().error_text();
            } else {
                EXPECT_EQ(op.refused, outcome.result);
                EXPECT_EQ(std::vector<std::string>{too_deep(op.who)}, log().errors);
            }
            EXPECT_EQ(0u, log().live_blocks());
            EXPECT_TRUE(outcome.output_right);
        }
    }
}

// The bound holds for the 32-bit x86 target without instrumentation (frames
// are larger under the sanitizers and on other processors).
#if defined(__i386__) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kBoundStated = true;
#else
constexpr bool kBoundStated = false;
#endif

// The stack that a call at the limit uses, measured on a painted stack, stays
// within what tlv/template.h states; the cost of one level is recorded too.
TEST_F(Nesting, StackAtTheLimitStaysWithinTheStatedBound) {
    constexpr size_t kStatedBound = 56 * 1024;
    for (const Operation &op : operations()) {
        SCOPED_TRACE(op.name);
        log().reset();
        const size_t shallow = tlvtest::run_on_small_stack([&] { op.run(2); });
        const size_t deep = tlvtest::run_on_small_stack([&] { op.run(kLimit); });
        RecordProperty(std::string(op.name) + ": bytes per level",
                       std::to_string((deep - shallow) / (kLimit - 2)));
        RecordProperty(std::string(op.name) + ": bytes at the limit", std::to_string(deep));
        if (kBoundStated) {
            EXPECT_LT(deep, kStatedBound);
        }
    }
}

TEST_F(Nesting, EncodingRefusesACountThatNeverEndsARecursiveStructure) {
    Outcome encoded{}, sized{};
    tlvtest::run_on_small_stack([&] {
        encoded = encode_into_library_buffer(kLimit, tlvtest::endless_chain_table());
    });
    EXPECT_EQ(TLV_RC_ERROR, encoded.result);
    EXPECT_EQ(std::vector<std::string>{too_deep("tlvu_template_table_size")}, log().errors);
    log().errors.clear();
    std::vector<ChainNode> nodes(kLimit + 2, ChainNode{1, 1});
    tlvtest::run_on_small_stack([&] {
        sized = {tlvu_table_size(tlvtest::endless_chain_table(), nodes.data()), true};
    });
    EXPECT_EQ(-1, sized.result);
    EXPECT_EQ(std::vector<std::string>{too_deep("tlvu_template_table_size")}, log().errors);
}

TEST_F(Nesting, TheDumpListsOnlyTheTopLevelOfADeepArray) {
    const Bytes array = chain_array16(kLimit + 1);
    tlvtest::run_on_small_stack([&] { tlvu_table_print(array.data(), 0); });
    // The header, two pieces for each of the three elements, the total.
    EXPECT_EQ(8u, log().errors.size());
}

}  // namespace
