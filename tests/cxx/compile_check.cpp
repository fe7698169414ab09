// SPDX-License-Identifier: MIT
// Compiles every template of <tlv/tlv.hpp> in the translation unit's
// language standard, with exceptions and RTTI turned off: the header has
// to be usable in such builds.  Nothing here runs.
#include <tlv/tlv.hpp>

#if defined(__cpp_exceptions) || defined(__cpp_rtti)
#error "this check is compiled with -fno-exceptions -fno-rtti"
#endif

namespace {

// Plain target type for `tlv::table<record>` below: a scalar and a fixed array, matching the
// `uint32_t` field read and the `uint16_t` element walk made there.
struct record {
    std::uint32_t id;
    std::uint16_t samples[4];
};

// Called once per layout so each instantiation is compiled. A failed step returns early, and
// results go into the sum so that they count as used.
template <class Layout>
std::size_t build_and_walk(void *memory, std::size_t capacity) {
    tlv::builder<Layout> b(memory, capacity, tlv::order::network);
    if (b.add(1, "ab", 2) != tlv::status::ok) return 0;
    if (b.add(2, tlv::bytes("cd", 2)) != tlv::status::ok) return 0;
    // The result holds a handle. The adds that follow belong to the open element until
    // `end_nested` gets that same handle back.
    auto nested = b.start_nested(4);
    if (!nested) return 0;
    if (b.add_u8(5, 1) != tlv::status::ok || b.add_u16(6, 2) != tlv::status::ok ||
        b.add_u32(7, 3) != tlv::status::ok || b.add_u64(8, 4) != tlv::status::ok ||
        b.add(9, std::string_view("ef")) != tlv::status::ok)
        return 0;
    if (b.end_nested(*nested) != tlv::status::ok) return 0;
    std::size_t sum = 0;
    // Each value byte adds itself plus its element's type: element 1, "ab", gives (97 + 1) + (98 +
    // 1) = 197.
    for (tlv::element e : b.view())
        for (std::uint8_t byte : e.value()) sum += byte + e.type();
    tlv::growing_builder<Layout> g(tlv::order::host);
    if (g.add(3, nullptr, 0) != tlv::status::ok) return 0;
    if (auto open = g.start_nested(4)) {
        if (g.add_u32(5, 1) != tlv::status::ok || g.cancel_nested(*open) != tlv::status::ok) return 0;
        sum += open->type();
    }
    // `v` and `found` point into this buffer, so it has to outlive both. The check must also use
    // the builder's byte order, host.
    tlv::buffer owned = g.release();
    auto v = tlv::view<Layout>::check(owned.data(), owned.size(), tlv::order::host);
    if (!v) return sum + static_cast<std::size_t>(v.error());
    auto found = v->find(3);
    return sum + (found.ok() ? found->value().size() : 0) + v->size() + v->bytes();
}

}  // namespace

// Declared ahead of its definition to satisfy missing-declaration warnings; external linkage keeps
// the function, and the templates it instantiates, from being dropped as unused.
std::size_t tlv_compile_check(tlvu_template_table *t, const void *in, std::size_t n, void *mem);

std::size_t tlv_compile_check(tlvu_template_table *t, const void *in, std::size_t n, void *mem) {
    // All four calls reuse `mem`, each building from its start, so it must hold at least 64 bytes.
    std::size_t sum = build_and_walk<tlv::packed16>(mem, 64) + build_and_walk<tlv::packed32>(mem, 64) +
                      build_and_walk<tlv::aligned16>(mem, 64) + build_and_walk<tlv::aligned32>(mem, 64);
    if (auto checked = tlv::table<record>::check(t)) sum += checked->has_variable_part();
    tlv::table<record> codec(t);
    record r{};
    if (auto size = codec.size(r)) sum += *size;
    if (auto out = codec.encode(r)) sum += out->size();
    if (auto used = codec.encode(r, mem, 64)) sum += *used;
    if (auto got = codec.decode(in, n, r))
        sum += got->size() + static_cast<std::size_t>(got->count_at(0) + got->count_of(2)) +
               got->present_at(1) + got->present(2);
    if (codec.decode_into(in, n, mem, 64, true).ok()) ++sum;
    // A decode's result still compares with a status, as its status did.
    if (codec.decode(in, n, r) == tlv::status::ok) ++sum;
    // Here the status is the left operand, so comparison has to work in both orders.
    if (tlv::status::ok != codec.decode(in, n, r)) ++sum;
    const tlv::table<record> lenient = codec.lenient();
    if (lenient.mode() == tlv::decoding::lenient) ++sum;
    // `*back` is the owner and its `->` reaches the record, while `back->` calls the owner's own
    // members.
    if (auto back = codec.decode(in, n)) sum += (*back)->id + back->size_bytes() + back->counts().size();
    // Spelling out the type requires decode's return value to convert to it. The temporary table
    // is gone before `plain` is read.
    if (tlv::result<tlv::owned<record>> plain = tlv::table<record>(t, tlv::decoding::lenient).decode(in, n))
        sum += plain->size_bytes();
    if (auto id = codec.get_field<std::uint32_t>(in, n, 1)) sum += *id;
    if (auto samples = codec.elements<std::uint16_t>(in, n, 2)) {
        for (std::uint16_t s : *samples) sum += s;
        // Read after the loop, because a range-for cannot itself tell why the walk ended.
        sum += static_cast<std::size_t>(samples->end_status());
    }
    if (auto v = tlv::view<tlv::packed16>::check(in, n, tlv::order::network)) {
        if (tlv::dump(*v) == tlv::status::ok) ++sum;
        if (auto wide = tlv::convert_to_32(*v, t)) {
            // `w` views memory owned by `wide`, so the conversion back to 16 bits stays within the
            // scope of `wide`.
            if (auto w = tlv::view<tlv::packed32>::check(wide->data(), wide->size(), tlv::order::network))
                if (auto narrow = tlv::convert_to_16(*w, t)) sum += narrow->size();
        }
    }
    return sum + std::strlen(tlv::name(tlv::status::truncated));
}
