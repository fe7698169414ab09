// SPDX-License-Identifier: MIT
// tlv_cpp_demo: the C++ interface (tlv/tlv.hpp).  Builds an array with a
// builder, checks the bytes as a receiver would and walks them, builds a
// nested array in place with typed adds, grows an array in memory the
// builder owns, then encodes a structure under a template table, reads it
// back three ways (whole, with the counts of what arrived; one field; one
// array field), shows a strict decode refusing what a lenient one stores,
// and converts the encoding to the 32-bit layout and back.
//
// Usage: tlv_cpp_demo            (exit status 0 when every step agreed)
#include <tlv/tlv.hpp>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

struct point {
    std::uint16_t x;
    std::uint32_t y;
};

struct reading {
    std::uint32_t id;
    std::uint16_t samples[4];  // one TLV per sample
    point where;               // a nested array
};

enum : std::uint32_t { T_ID = 1, T_SAMPLES, T_WHERE };

// Tables that count their own entries and add the terminator.
TLVU_TABLE_OF(point_table, TLVU_HEADER(point, 0, nullptr), TLVU_ENDIAN_FIELD(1, point, x),
              TLVU_ENDIAN_FIELD(2, point, y));

TLVU_TABLE_OF(reading_table, TLVU_HEADER(reading, 0, nullptr),
              TLVU_ENDIAN_FIELD(T_ID, reading, id),
              TLVU_ARRAY(T_SAMPLES, reading, samples, TLVU_EF_ENDIAN),
              TLVU_NESTED(T_WHERE, reading, where, TLVU_TABLE_PTR(point_table)));

int failures = 0;

void expect(bool holds, const char *what) {
    if (!holds) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

void print_value(tlv::bytes value) {
    for (std::uint8_t byte : value) std::printf(" %02x", byte);
    std::printf("\n");
}

// Builds into caller memory, then reads the bytes back as received bytes.
void arrays() {
    std::uint8_t memory[64];
    tlv::builder<tlv::aligned16> b(memory, sizeof memory, tlv::order::network);
    expect(b.add(1, "alice", 5) == tlv::status::ok, "add 1");
    expect(b.add(2, "8080", 4) == tlv::status::ok, "add 2");
    std::printf("built %zu elements in %zu bytes (16-bit aligned, network order)\n", b.count(),
                b.size());

    // A full builder says so and leaves its array as it was.
    std::uint8_t big[60] = {};
    const tlv::status full = b.add(3, big, sizeof big);
    std::printf("adding 60 more bytes: %s, still %zu elements\n", tlv::name(full), b.count());
    expect(full == tlv::status::no_memory && b.count() == 2, "full builder");

    auto v = tlv::view<tlv::aligned16>::check(memory, b.size(), tlv::order::network);
    expect(v.ok(), "check of the built array");
    if (!v) return;
    for (tlv::element e : *v) {
        std::printf("  type %u, %zu bytes:", static_cast<unsigned>(e.type()), e.value().size());
        print_value(e.value());
    }
    if (auto port = v->find(2))
        std::printf("  find(2): %.*s\n", static_cast<int>(port->value().size()),
                    reinterpret_cast<const char *>(port->value().data()));

    // The same bytes cut short are refused before anything reads them.
    auto cut = tlv::view<tlv::aligned16>::check(memory, b.size() - 1, tlv::order::network);
    std::printf("the array less its last byte: %s\n", tlv::name(cut.error()));
    expect(cut.error() == tlv::status::truncated, "check of a cut array");

    // Typed adds and a nested array built in place: the nested element's
    // length is written when it ends.
    std::uint8_t link_memory[64];
    tlv::builder<tlv::packed16> link(link_memory, sizeof link_memory, tlv::order::network);
    expect(link.add_u32(1, 7) == tlv::status::ok, "add_u32");
    auto nic = link.start_nested(2);
    expect(nic.ok(), "start_nested");
    if (!nic) return;
    expect(link.add(3, std::string_view("eth0")) == tlv::status::ok, "add text");
    expect(link.add_u16(4, 1500) == tlv::status::ok, "add_u16");
    expect(link.end_nested(*nic) == tlv::status::ok, "end_nested");
    auto linked = tlv::view<tlv::packed16>::check(link_memory, link.size(), tlv::order::network);
    expect(linked.ok(), "check of the nested array");
    if (!linked) return;
    if (auto nested = linked->find(2)) {
        auto inside = tlv::view<tlv::packed16>::check(nested->value().data(),
                                                      nested->value().size(), tlv::order::network);
        expect(inside.ok() && inside->size() == 2, "check of the nested element");
        std::printf("nested element of type 2: %zu bytes holding %zu elements\n",
                    nested->value().size(), inside ? inside->size() : 0);
    }

    // An array that grows in memory the builder owns, handed over at the end.
    tlv::growing_builder<tlv::packed32> g(tlv::order::host);
    for (std::uint32_t i = 0; i < 100; ++i) expect(g.add(i, &i, sizeof i) == tlv::status::ok, "grow");
    tlv::buffer owned = g.release();
    std::printf("grown: 100 elements in %zu bytes (a block of %u, released with it)\n",
                owned.size(), static_cast<unsigned>(owned.allocated()));
}

// A structure round trip under a template table.
void codec() {
    // The table is checked once (the library's table check, and that it
    // describes struct reading) before any call uses it.
    auto checked = tlv::table<reading>::check(TLVU_TABLE_PTR(reading_table));
    expect(checked.ok(), "table check");
    if (!checked) return;
    const tlv::table<reading> readings = *checked;
    const reading r = {42, {10, 20, 30, 40}, {7, 90000}};

    auto encoded = readings.encode(r);
    expect(encoded.ok(), "encode");
    if (!encoded) return;
    std::printf("encoded reading: %zu bytes\n", encoded->size());
    const std::uint8_t *bytes = encoded->data();
    const std::size_t n = encoded->size();

    auto back = readings.decode(bytes, n);
    expect(back.ok() && (*back)->id == 42 && (*back)->where.y == 90000, "decode");
    if (back) {
        std::printf("decoded: id %u, where (%u, %u)\n", (*back)->id, (*back)->where.x,
                    (*back)->where.y);
        // What arrived: counts by type (or by entry index), from the decode
        // itself; the table is shared, read-only, by every decode.
        std::printf("received: %d samples, where %s\n", back->counts().count_of(T_SAMPLES),
                    back->counts().present(T_WHERE) ? "present" : "absent");
    }

    // Decoding is strict unless asked otherwise: an id of 2 bytes is
    // refused, where the lenient decode stores what it can.
    const std::uint8_t short_id[] = {0, 0, 0, 1, 0, T_ID, 0, 2, 0xAB, 0xAB};
    reading r2{};
    const tlv::status strict = readings.decode(short_id, sizeof short_id, r2).error();
    const tlv::status lenient = readings.lenient().decode(short_id, sizeof short_id, r2).error();
    std::printf("a 2-byte id: strict %s, lenient %s\n", tlv::name(strict), tlv::name(lenient));
    expect(strict == tlv::status::error && lenient == tlv::status::ok, "strict and lenient");

    if (auto where = readings.get_field<point>(bytes, n, T_WHERE))
        std::printf("get_field(where): (%u, %u)\n", where->x, where->y);
    auto samples = readings.elements<std::uint16_t>(bytes, n, T_SAMPLES);
    expect(samples.ok(), "elements");
    if (samples) {
        std::printf("samples:");
        for (std::uint16_t s : *samples) std::printf(" %u", s);
        std::printf(" (ended with %s)\n", tlv::name(samples->end_status()));
    }

    auto v16 = tlv::view<tlv::packed16>::check(bytes, n, tlv::order::network);
    expect(v16.ok(), "check of the encoding");
    if (!v16) return;
    auto wide = tlv::convert_to_32(*v16, TLVU_TABLE_PTR(reading_table));
    expect(wide.ok(), "convert to 32");
    if (!wide) return;
    auto v32 = tlv::view<tlv::packed32>::check(wide->data(), wide->size(), tlv::order::network);
    expect(v32.ok(), "check of the 32-bit array");
    if (!v32) return;
    auto narrow = tlv::convert_to_16(*v32, TLVU_TABLE_PTR(reading_table));
    expect(narrow.ok() && narrow->size() == n && std::memcmp(narrow->data(), bytes, n) == 0,
           "convert back to 16");
    std::printf("32-bit layout: %zu bytes; back to 16 bits: %s\n", wide->size(),
                narrow && narrow->size() == n ? "the same bytes" : "different bytes");
    std::printf("the library's dump of the encoding:\n");
    expect(tlv::dump(*v16) == tlv::status::ok, "dump");
}

}  // namespace

int main() {
    arrays();
    std::printf("\n");
    codec();
    if (failures != 0) std::printf("%d step(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
