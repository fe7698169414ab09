// SPDX-License-Identifier: MIT
// Encoding and decoding one realistic message (codec_tlv.h): this library's
// table engine with caller memory and with memory it allocates, the
// hand-written TLV codec of the same bytes (the limit), nanopb and
// protobuf-c, each from an equivalent schema (report_message.proto).
#include "bench_common.hpp"
#include "bench_config.h"
#include "codec_tlv.h"

#if defined(TLV_BENCH_HAVE_NANOPB) || defined(TLV_BENCH_HAVE_PROTOBUFC)
#include "codec_peers.h"
#endif

#include <dlfcn.h>

#include <memory>

namespace bench {

namespace {

// Runs the same report through several codecs, one benchmark function per codec, direction and
// memory mode. Sources are filled and wire bytes for decoding are produced before the timed loop,
// so the loop holds only the conversion and, where the codec allocates, the matching free. After
// the loop the decode functions check a decoded report and turn a mismatch into a skipped row. The
// separate self-check compares the hand encoder with the library byte for byte, which is what lets
// the hand decoder be timed on library output. This constant is the capacity of the message
// buffers in those paths.
constexpr int32_t kBufferBytes = 4096;

// Reports come from bench_report_new, so they must go back through bench_report_free and not
// through delete. unique_ptr calls this only for a pointer that is not null.
struct ReportDeleter {
    void operator()(bench_report *r) const { bench_report_free(r); }
};
using Report = std::unique_ptr<bench_report, ReportDeleter>;

Report filled_report() {
    Report r(bench_report_new());
    // If no report could be created the fill is skipped and the caller receives an empty pointer.
    if (r) bench_report_fill(r.get());
    return r;
}

// The library's encoding of the filled report, in `out`; its length.
int32_t encode_with_library(bench_report *r, uint8_t *out) {
    // The engine takes the buffer and its length by address, hence the local copies;
    // TLVU_CF_CALLER_MEM makes it write into `out`. `out` must have room for kBufferBytes.
    void *buf = out;
    int32_t len = kBufferBytes, used = 0;
    if (tlvu_table_convert_struct_to_tlv(&buf, &len, bench_report_table(), r, 0, &used,
                                         TLVU_CF_CALLER_MEM) != TLV_RC_OK)
        return 0;
    return used;
}

void finish(benchmark::State &state, int64_t wire_bytes) {
    // One iteration handles one message, so the item rate reads as messages per second.
    set_rates(state, wire_bytes, 1);
    // The codecs write encodings of different sizes, so the byte rate alone does not compare them;
    // this counter shows the message size beside it.
    state.counters["wire_bytes"] = static_cast<double>(wire_bytes);
}

// ---- this library ---------------------------------------------------------------

void encode_tlv_caller(benchmark::State &state) {
    Report r = filled_report();
    std::vector<uint8_t> out(kBufferBytes);
    tlvu_template_table *table = bench_report_table();
    // Declared outside the loop because finish needs the length from the last iteration.
    int32_t used = 0;
    for (auto _ : state) {
        // Both are set again on every pass, because the call receives their addresses and could
        // change them.
        void *buf = out.data();
        int32_t len = kBufferBytes;
        const int32_t rc = tlvu_table_convert_struct_to_tlv(&buf, &len, table, r.get(), 0, &used,
                                                            TLVU_CF_CALLER_MEM);
        benchmark::DoNotOptimize(rc);
        // Makes the compiler assume the output buffer is read, so that the stores into it count as
        // needed work.
        benchmark::ClobberMemory();
    }
    finish(state, used);
}

void encode_tlv_library(benchmark::State &state) {
    Report r = filled_report();
    tlvu_template_table *table = bench_report_table();
    int32_t used = 0;
    for (auto _ : state) {
        // A null buffer, zero length and flags of 0 ask the library to allocate; the block and its
        // length come back through the two pointers.
        void *buf = nullptr;
        int32_t len = 0;
        const int32_t rc = tlvu_table_convert_struct_to_tlv(&buf, &len, table, r.get(), 0, &used, 0);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(buf);
        // The free is inside the loop, so this row measures allocation and release along with the
        // encoding. Without it each iteration would leak a buffer.
        tlvu_free(buf, static_cast<uint32_t>(len));
    }
    finish(state, used);
}

void encode_hand(benchmark::State &state) {
    Report r = filled_report();
    std::vector<uint8_t> out(kBufferBytes);
    int32_t used = 0;
    for (auto _ : state) {
        // The hand encoder returns the length directly, with no table and no output pointers.
        used = bench_report_hand_encode(r.get(), out.data(), kBufferBytes);
        benchmark::DoNotOptimize(used);
        benchmark::ClobberMemory();
    }
    finish(state, used);
}

void decode_tlv_caller(benchmark::State &state) {
    // The target is allocated once and overwritten by each iteration, so allocation is not part of
    // this row.
    Report source = filled_report(), target(bench_report_new());
    std::vector<uint8_t> in(kBufferBytes);
    const int32_t used = encode_with_library(source.get(), in.data());
    tlvu_template_table *table = bench_report_table();
    for (auto _ : state) {
        void *p = target.get();
        const int32_t rc = tlvu_table_convert_tlv_to_struct(&p, in.data(), used, table,
                                                            TLVU_CF_CALLER_MEM);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    // The caller-memory decode hands back no counts through its arguments, so the number of
    // samples placed is fetched by a separate call after the last decode.
    if (!bench_report_check(target.get(), bench_report_samples_placed()))
        state.SkipWithError("the decoded report differs");
    finish(state, used);
}

void decode_tlv_library(benchmark::State &state) {
    Report source = filled_report();
    std::vector<uint8_t> in(kBufferBytes);
    const int32_t used = encode_with_library(source.get(), in.data());
    tlvu_template_table *table = bench_report_table();
    int32_t size = 0;
    // The decode does not report how large its allocation is, yet tlvu_free needs a size. It is
    // worked out once from the same bytes and table, outside the timing, and holds for every
    // decode below.
    tlvu_table_get_struct_size_from_tlv(&size, in.data(), static_cast<uint32_t>(used), table);
    bool same = true;
    for (auto _ : state) {
        // Null together with flags of 0 makes the library allocate the struct.
        void *p = nullptr;
        const int32_t rc = tlvu_table_convert_tlv_to_struct(&p, in.data(), used, table, 0);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(p);
        tlvu_free(p, static_cast<uint32_t>(size));
    }
    {
        // The structs from the loop are already freed, so one extra, untimed decode supplies the
        // one to check. Starting from null lets a decode that produces nothing count as a
        // mismatch.
        void *p = nullptr;
        tlvu_table_convert_tlv_to_struct(&p, in.data(), used, table, 0);
        same = p != nullptr && bench_report_check(static_cast<bench_report *>(p),
                                                  bench_report_samples_placed());
        // Must follow the check, which still reads the struct.
        tlvu_free(p, static_cast<uint32_t>(size));
    }
    if (!same) state.SkipWithError("the decoded report differs");
    finish(state, used);
}

// The re-entrant decode, strict, with its counts, into caller memory.  It
// is looked up at run time, so that the same program measures a library
// from before it existed (bench/run's side-by-side runs) and skips this row
// there.
using ReentrantDecode = int32_t (*)(void **, const void *, int32_t, const tlvu_template_table *,
                                    uint32_t, int32_t *);

void decode_tlv_reentrant(benchmark::State &state) {
    // dlsym returns an untyped pointer, so the compiler cannot verify the signature:
    // ReentrantDecode has to match the library's declaration by hand. RTLD_DEFAULT searches the
    // symbols already loaded into the process.
    const auto decode = reinterpret_cast<ReentrantDecode>(
        dlsym(RTLD_DEFAULT, "tlvu_table_convert_tlv_to_struct_r"));
    if (decode == nullptr) {
        state.SkipWithError("this library has no tlvu_table_convert_tlv_to_struct_r");
        return;
    }
    Report source = filled_report(), target(bench_report_new());
    std::vector<uint8_t> in(kBufferBytes);
    const int32_t used = encode_with_library(source.get(), in.data());
    const tlvu_template_table *table = bench_report_table();
    // One counter per table entry, owned by this function and passed to each decode.
    int32_t counts[BENCH_REPORT_ENTRIES] = {};
    for (auto _ : state) {
        void *p = target.get();
        const int32_t rc = decode(&p, in.data(), used, table,
                                  TLVU_CF_CALLER_MEM | TLVU_CF_STRICT, counts);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    // The sample count comes from the caller's own array here, where the other table decodes ask
    // bench_report_samples_placed().
    if (!bench_report_check(target.get(), counts[BENCH_REPORT_SAMPLES_ENTRY]))
        state.SkipWithError("the decoded report differs");
    finish(state, used);
}

void decode_hand(benchmark::State &state) {
    Report source = filled_report(), target(bench_report_new());
    std::vector<uint8_t> in(kBufferBytes);
    // Input is written by the library and not by the hand encoder, so the decoders of this format
    // are timed on the same bytes.
    const int32_t used = encode_with_library(source.get(), in.data());
    int32_t samples = 0;
    for (auto _ : state) {
        // The return value is the number of samples decoded, which the check after the loop needs.
        samples = bench_report_hand_decode(target.get(), in.data(), used);
        benchmark::DoNotOptimize(samples);
        benchmark::ClobberMemory();
    }
    if (!bench_report_check(target.get(), samples)) state.SkipWithError("the decoded report differs");
    finish(state, used);
}

// ---- nanopb ---------------------------------------------------------------------

#ifdef TLV_BENCH_HAVE_NANOPB
void encode_nanopb(benchmark::State &state) {
    // The message is kept as raw bytes of the size the peer reports, so nanopb's own types are not
    // needed here.
    std::vector<uint8_t> message(peer_nanopb_message_size()), out(kBufferBytes);
    peer_nanopb_fill(message.data());
    size_t used = 0;
    for (auto _ : state) {
        used = peer_nanopb_encode(message.data(), out.data(), out.size());
        benchmark::DoNotOptimize(used);
        benchmark::ClobberMemory();
    }
    // A length of 0 is the encoder's failure result.
    if (used == 0) state.SkipWithError("nanopb could not encode");
    finish(state, static_cast<int64_t>(used));
}

void decode_nanopb(benchmark::State &state) {
    std::vector<uint8_t> message(peer_nanopb_message_size()), out(kBufferBytes);
    peer_nanopb_fill(message.data());
    const size_t used = peer_nanopb_encode(message.data(), out.data(), out.size());
    // A second message receives the decode, so the check cannot pass on the values that were
    // filled in for encoding.
    std::vector<uint8_t> target(peer_nanopb_message_size());
    int ok = 0;
    for (auto _ : state) {
        ok = peer_nanopb_decode(target.data(), out.data(), used);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    if (!ok || !peer_nanopb_check(target.data())) state.SkipWithError("nanopb decoded otherwise");
    finish(state, static_cast<int64_t>(used));
}
#endif

// ---- protobuf-c -----------------------------------------------------------------

#ifdef TLV_BENCH_HAVE_PROTOBUFC
void encode_protobufc(benchmark::State &state) {
    void *message = peer_protobufc_new();
    // The encoder is given no capacity, so the buffer is sized from the message beforehand.
    std::vector<uint8_t> out(peer_protobufc_packed_size(message));
    size_t used = 0;
    for (auto _ : state) {
        used = peer_protobufc_encode(message, out.data());
        benchmark::DoNotOptimize(used);
        benchmark::ClobberMemory();
    }
    // The message belongs to this function and is released once the timing is over.
    peer_protobufc_delete(message);
    finish(state, static_cast<int64_t>(used));
}

void decode_protobufc(benchmark::State &state) {
    void *message = peer_protobufc_new();
    std::vector<uint8_t> out(peer_protobufc_packed_size(message));
    const size_t used = peer_protobufc_encode(message, out.data());
    // Decoding needs only the packed bytes, so the source message can go before the loop starts.
    peer_protobufc_delete(message);
    for (auto _ : state) {
        void *decoded = peer_protobufc_decode(out.data(), used);
        benchmark::DoNotOptimize(decoded);
        // Each decode returns a new object, and its release is timed with it.
        peer_protobufc_free_decoded(decoded);
    }
    // A separate decode for the check, since the loop has freed all of its results.
    void *decoded = peer_protobufc_decode(out.data(), used);
    if (decoded == nullptr || !peer_protobufc_check(decoded))
        state.SkipWithError("protobuf-c decoded otherwise");
    if (decoded != nullptr) peer_protobufc_free_decoded(decoded);
    finish(state, static_cast<int64_t>(used));
}
#endif

}  // namespace

// Rows are named codec/direction/codec, so a filter can select one direction. The peer rows must
// stand under the same macros as their functions, which otherwise do not exist.
void register_codec_benchmarks() {
    add("codec/encode/tlv.caller", encode_tlv_caller);
    add("codec/encode/tlv.library", encode_tlv_library);
    add("codec/encode/hand", encode_hand);
#ifdef TLV_BENCH_HAVE_NANOPB
    add("codec/encode/nanopb", encode_nanopb);
#endif
#ifdef TLV_BENCH_HAVE_PROTOBUFC
    add("codec/encode/protobufc", encode_protobufc);
#endif
    add("codec/decode/tlv.caller", decode_tlv_caller);
    add("codec/decode/tlv.library", decode_tlv_library);
    add("codec/decode/tlv.reentrant", decode_tlv_reentrant);
    add("codec/decode/hand", decode_hand);
#ifdef TLV_BENCH_HAVE_NANOPB
    add("codec/decode/nanopb", decode_nanopb);
#endif
#ifdef TLV_BENCH_HAVE_PROTOBUFC
    add("codec/decode/protobufc", decode_protobufc);
#endif
}

// The hand codec writes the library's bytes; both decoders give the report
// back; both peers round-trip it.
std::string check_codecs() {
    // Comes first because the encode and decode steps below all depend on this table.
    if (tlvu_table_check(bench_report_table(), nullptr) != TLV_RC_OK)
        return "the report table breaks a rule of the table check";
    Report r = filled_report(), back(bench_report_new());
    std::vector<uint8_t> lib(kBufferBytes), hand(kBufferBytes);
    const int32_t used = encode_with_library(r.get(), lib.data());
    const int32_t hand_used = bench_report_hand_encode(r.get(), hand.data(), kBufferBytes);
    // Testing for 0 first prevents two failed encodes of length 0 from passing as equal.
    if (used == 0 || used != hand_used || std::memcmp(lib.data(), hand.data(), static_cast<size_t>(used)) != 0)
        return "the hand encoder does not write the library's bytes";
    // The call wants the address of a void pointer, so the report's pointer is copied into a
    // local.
    void *p = back.get();
    if (tlvu_table_convert_tlv_to_struct(&p, lib.data(), used, bench_report_table(),
                                         TLVU_CF_CALLER_MEM) != TLV_RC_OK ||
        !bench_report_check(back.get(), bench_report_samples_placed()))
        return "the library does not decode its own report";
    // A fresh report is used because `back` already holds the right values and would hide a
    // decoder that writes nothing.
    Report hand_back(bench_report_new());
    // The decode is an argument of the check, so it has finished filling hand_back before the
    // check reads it.
    if (!bench_report_check(hand_back.get(),
                            bench_report_hand_decode(hand_back.get(), lib.data(), used)))
        return "the hand decoder does not decode the report";
#ifdef TLV_BENCH_HAVE_NANOPB
    {
        std::vector<uint8_t> m(peer_nanopb_message_size()), m2(peer_nanopb_message_size());
        peer_nanopb_fill(m.data());
        // The hand buffer is free for reuse here, as its comparison with the library is done.
        const size_t n = peer_nanopb_encode(m.data(), hand.data(), hand.size());
        if (n == 0 || !peer_nanopb_decode(m2.data(), hand.data(), n) || !peer_nanopb_check(m2.data()))
            return "nanopb does not round-trip the report";
    }
#endif
#ifdef TLV_BENCH_HAVE_PROTOBUFC
    {
        void *m = peer_protobufc_new();
        // No capacity is passed, so the packed report has to fit into the kBufferBytes of `hand`.
        const size_t n = peer_protobufc_encode(m, hand.data());
        peer_protobufc_delete(m);
        void *d = peer_protobufc_decode(hand.data(), n);
        // The result is stored before the object is freed, and the early return comes after the
        // free so that a mismatch leaks nothing.
        const bool ok = d != nullptr && peer_protobufc_check(d);
        if (d != nullptr) peer_protobufc_free_decoded(d);
        if (!ok) return "protobuf-c does not round-trip the report";
    }
#endif
    return {};
}

}  // namespace bench
