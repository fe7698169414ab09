// SPDX-License-Identifier: MIT
// The benchmark message through the codecs tlvc compiles from report.tlv:
// encoding into caller and library memory, decoding into both, on the
// bytes the table engine writes for the same values.
#include <arpa/inet.h>
#include <tlv/compiled.h>

#include <cstring>
#include <vector>

#include "bench_common.hpp"
#include "report.tlv.h"
#include "report_values.h"
#include "wide.tlv.h"

namespace bench {

namespace {

// Capacity in bytes of each caller-owned wire buffer below. It is an int32_t because it is passed
// as it stands as the capacity argument of compiled_report_encode.
constexpr int32_t kBufferBytes = 4096;

// A report with room for its samples.
struct Report {
    // The size comes from compiled_report_struct_size, not sizeof, so that the block also holds
    // REPORT_SAMPLES samples. The bytes start at zero, which makes a decode target differ from a
    // filled report until something is stored in it.
    Report() : bytes(static_cast<size_t>(compiled_report_struct_size(REPORT_SAMPLES)), 0) {}
    // This pointer and the one from samples() point into `bytes`; resizing or destroying that
    // vector would leave them dangling.
    compiled_report *get() { return reinterpret_cast<compiled_report *>(bytes.data()); }
    uint16_t *samples() { return compiled_report_samples_at(get(), 0); }
    std::vector<uint8_t> bytes;
};

// Writes the shared test values into a report. The samples go into the room the constructor
// reserved, so samples_count must stay at the REPORT_SAMPLES used there.
void fill(Report &report) {
    const report_values *v = report_values_get();
    compiled_report *r = report.get();
    r->version = v->version;
    r->flags = v->flags;
    r->sequence = v->sequence;
    r->session = v->session;
    r->timestamp = v->timestamp;
    r->object_id = v->object_id;
    r->temperature = v->temperature;
    r->pressure = v->pressure;
    r->source_addr = v->source_addr;
    r->dest_addr = v->dest_addr;
    r->source_port = v->source_port;
    r->dest_port = v->dest_port;
    r->status.priority = v->priority;
    r->status.qos = v->qos;
    r->status.mask = v->mask;
    r->counters_count = REPORT_COUNTERS;
    std::memcpy(r->counters, v->counters, sizeof r->counters);
    r->where.latitude = v->latitude;
    r->where.longitude = v->longitude;
    r->where.altitude = v->altitude;
    r->where.zone = v->zone;
    std::memcpy(r->blob, v->blob, sizeof r->blob);
    r->checksum = v->checksum;
    r->kind = v->kind;
    r->samples_count = REPORT_SAMPLES;
    // samples() returns a plain pointer, whose sizeof would be that of the pointer, so the length
    // is taken from the source array instead of the destination as for counters and blob.
    std::memcpy(report.samples(), v->samples, sizeof v->samples);
}

// Compares a selection of the fields, not all of them. The counts come first, and && stops at a
// mismatch, so the samples of b are read only once its count is known to be REPORT_SAMPLES.
bool same_values(Report &a, compiled_report *b) {
    compiled_report *r = a.get();
    return b->samples_count == REPORT_SAMPLES && b->counters_count == REPORT_COUNTERS &&
           b->checksum == r->checksum &&
           b->status.mask == r->status.mask && b->where.zone == r->where.zone &&
           std::memcmp(b->counters, r->counters, sizeof r->counters) == 0 &&
           std::memcmp(compiled_report_samples_at_const(b, 0), a.samples(), REPORT_SAMPLES * sizeof(uint16_t)) == 0;
}

// One item is one whole message, so the item rate reads as messages per second, while wire_bytes
// shows the size of a single message.
void finish(benchmark::State &state, int64_t wire_bytes) {
    set_rates(state, wire_bytes, 1);
    state.counters["wire_bytes"] = static_cast<double>(wire_bytes);
}

void encode_compiled_caller(benchmark::State &state) {
    Report r;
    fill(r);
    // Allocated once before the loop, so the timed part holds the encoding but no allocation.
    std::vector<uint8_t> out(kBufferBytes);
    int32_t used = 0;
    for (auto _ : state) {
        const int32_t rc = compiled_report_encode(r.get(), out.data(), kBufferBytes, &used);
        benchmark::DoNotOptimize(rc);
        // Makes the compiler assume that all memory is observed here, so the stores into the
        // buffer count as used in every iteration.
        benchmark::ClobberMemory();
    }
    finish(state, used);
}

void encode_compiled_library(benchmark::State &state) {
    Report r;
    fill(r);
    int32_t used = 0;
    for (auto _ : state) {
        void *buf = nullptr;
        int32_t len = 0;
        const int32_t rc = compiled_report_encode_alloc(r.get(), &buf, &len, &used);
        benchmark::DoNotOptimize(rc);
        // The release is inside the timed loop: each iteration gets a new block, and its cost is
        // part of what this row measures. The size passed is the one returned in len, not the wire
        // size in used.
        tlvu_free(buf, static_cast<uint32_t>(len));
    }
    finish(state, used);
}

// Returns the encoded message cut to its exact length, so that callers can use size() as the input
// length. A failed encode gives an empty vector.
std::vector<uint8_t> wire(Report &r) {
    std::vector<uint8_t> in(kBufferBytes);
    int32_t used = 0;
    if (compiled_report_encode(r.get(), in.data(), kBufferBytes, &used) != TLV_RC_OK) used = 0;
    in.resize(static_cast<size_t>(used));
    return in;
}

void decode_compiled_caller(benchmark::State &state) {
    Report source, target;
    fill(source);
    const std::vector<uint8_t> in = wire(source);
    const int32_t n = static_cast<int32_t>(in.size());
    for (auto _ : state) {
        const int32_t rc = compiled_report_decode(target.get(), static_cast<int32_t>(target.bytes.size()),
                                                  in.data(), n, 0, nullptr);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    // Compared once, after the loop, to keep the check out of the measured time; it sees what the
    // last iteration left in target.
    if (!same_values(source, target.get())) state.SkipWithError("the decoded report differs");
    finish(state, n);
}

// The same decode with a decode report (filled only when a decode fails
// or skips an unmapped type): what a caller pays for asking for one.
void decode_compiled_caller_with_report(benchmark::State &state) {
    Report source, target;
    fill(source);
    const std::vector<uint8_t> in = wire(source);
    const int32_t n = static_cast<int32_t>(in.size());
    tlvu_decode_report why;
    for (auto _ : state) {
        const int32_t rc = compiled_report_decode_report(
            target.get(), static_cast<int32_t>(target.bytes.size()), in.data(), n, 0, nullptr, &why);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    if (!same_values(source, target.get())) state.SkipWithError("the decoded report differs");
    finish(state, n);
}

void decode_compiled_library(benchmark::State &state) {
    Report source;
    fill(source);
    const std::vector<uint8_t> in = wire(source);
    const int32_t n = static_cast<int32_t>(in.size());
    bool same = true;
    for (auto _ : state) {
        compiled_report *r = nullptr;
        int32_t size = 0;
        const int32_t rc = compiled_report_decode_alloc(&r, &size, in.data(), n, 0, nullptr);
        benchmark::DoNotOptimize(rc);
        if (r != nullptr) {
            // The structure is released on the next line, so the comparison has to happen inside
            // the loop; one checksum keeps it cheap. A single mismatch leaves `same` false for the
            // rest of the run.
            same = same && r->checksum == source.get()->checksum;
            tlvu_free(r, static_cast<uint32_t>(size));
        }
    }
    if (!same) state.SkipWithError("the decoded report differs");
    finish(state, n);
}

void put16(uint8_t *at, uint16_t v) {
    // Network byte order; the memcpy lets `at` have any alignment.
    v = htons(v);
    std::memcpy(at, &v, 2);
}
void put32(uint8_t *at, uint32_t v) {
    v = htonl(v);
    std::memcpy(at, &v, 4);
}

// 64 TLVs of 4 bytes whose types spread over the first `entries` types.
std::vector<uint8_t> spread_array(uint32_t entries) {
    constexpr uint32_t kTlvs = 64;
    // A 4-byte count, then 8 bytes per TLV (type 2, length 2, value 4): 4 + 64 * 8 = 516 bytes.
    std::vector<uint8_t> a(4 + kTlvs * 8);
    put32(a.data(), kTlvs);
    for (uint32_t k = 0; k < kTlvs; ++k) {
        uint8_t *at = a.data() + 4 + k * 8;
        // Multiplying before dividing keeps the spread. With 8 entries, k = 0..7 give type 1 and k
        // = 63 gives 1 + 504 / 64 = 8, so each type comes eight times in a row; with 4096 the
        // types are 1, 65, 129 up to 4033.
        put16(at, static_cast<uint16_t>(1 + k * entries / kTlvs));
        // The length counts the value alone, not the 4 header bytes.
        put16(at + 2, 4);
        put32(at + 4, k);
    }
    return a;
}

// Decoding 64 TLVs under a message of 8 or 4096 entries; time per TLV.
template <class T, int32_t (*Decode)(T *, int32_t, const void *, int32_t, uint32_t, int32_t *)>
void decode_wide(benchmark::State &state, uint32_t entries) {
    const std::vector<uint8_t> in = spread_array(entries);
    // A one-element vector keeps the structure, large for 4096 entries, off the stack and zeroes
    // it.
    std::vector<T> target(1);
    for (auto _ : state) {
        const int32_t rc = Decode(target.data(), sizeof(T), in.data(), static_cast<int32_t>(in.size()), 0,
                                  nullptr);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    // The 64 must equal kTlvs in spread_array, which is local to that function.
    set_rates(state, static_cast<int64_t>(in.size()), 64);
}

// A whole message of `entries` u32 TLVs, types 1 to `entries` in order.
std::vector<uint8_t> whole_array(uint32_t entries) {
    std::vector<uint8_t> a(4 + entries * 8);
    tlvc_put32(a.data(), entries, 1);
    for (uint32_t k = 0; k < entries; ++k) {
        uint8_t *at = a.data() + 4 + k * 8;
        // Unlike in spread_array, each type occurs exactly once and in ascending order.
        tlvc_put16(at, static_cast<uint16_t>(1 + k), 1);
        tlvc_put16(at + 2, 4, 1);
        tlvc_put32(at + 4, k, 1);
    }
    return a;
}

// Decoding a whole message of 8 or 4096 entries; time per TLV.
template <class T, int32_t (*Decode)(T *, int32_t, const void *, int32_t, uint32_t, int32_t *)>
void decode_whole(benchmark::State &state, uint32_t entries) {
    const std::vector<uint8_t> in = whole_array(entries);
    std::vector<T> target(1);
    for (auto _ : state) {
        const int32_t rc = Decode(target.data(), sizeof(T), in.data(), static_cast<int32_t>(in.size()), 0,
                                  nullptr);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    set_rates(state, static_cast<int64_t>(in.size()), entries);
}

// Encoding a whole message of 8 or 4096 entries; time per TLV.
template <class T, int32_t (*Encode)(const T *, void *, int32_t, int32_t *)>
void encode_whole(benchmark::State &state, uint32_t entries) {
    std::vector<T> source(1);
    // Exactly the expected size with no slack: 68 bytes for 8 entries, 32772 for 4096.
    std::vector<uint8_t> out(4 + entries * 8);
    int32_t used = 0;
    for (auto _ : state) {
        const int32_t rc = Encode(source.data(), out.data(), static_cast<int32_t>(out.size()), &used);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    // Every entry must have been written, even though the source values are all zero; an encoding
    // that left some out would make the time per TLV look too low.
    if (used != static_cast<int32_t>(out.size())) state.SkipWithError("the encoding has another size");
    set_rates(state, static_cast<int64_t>(out.size()), entries);
}

}  // namespace

// In the scaling rows the number passed must match the message type: it sizes the buffers and the
// item count, while the codec is fixed by the template arguments. The codec rows share their name
// prefixes with the rows of the C++ layer, so one name filter selects both.
void register_compiled_benchmarks() {
    add("scaling/compiled/decode_whole/entries:8", [](benchmark::State &s) {
        decode_whole<wide8, wide8_decode>(s, 8);
    });
    add("scaling/compiled/decode_whole/entries:4096", [](benchmark::State &s) {
        decode_whole<wide4096, wide4096_decode>(s, 4096);
    });
    add("scaling/compiled/encode_whole/entries:8", [](benchmark::State &s) {
        encode_whole<wide8, wide8_encode>(s, 8);
    });
    add("scaling/compiled/encode_whole/entries:4096", [](benchmark::State &s) {
        encode_whole<wide4096, wide4096_encode>(s, 4096);
    });
    add("scaling/compiled/decode/entries:8", [](benchmark::State &s) {
        decode_wide<wide8, wide8_decode>(s, 8);
    });
    add("scaling/compiled/decode/entries:4096", [](benchmark::State &s) {
        decode_wide<wide4096, wide4096_decode>(s, 4096);
    });
    add("codec/encode/compiled.caller", encode_compiled_caller);
    add("codec/encode/compiled.library", encode_compiled_library);
    add("codec/decode/compiled.caller", decode_compiled_caller);
    add("codec/decode/compiled.caller.with_report", decode_compiled_caller_with_report);
    add("codec/decode/compiled.library", decode_compiled_library);
}

}  // namespace bench
