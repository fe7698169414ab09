// SPDX-License-Identifier: MIT
// The wire layouts tlvdump reads and writes, and the library's reading rules
// for each of them.
#pragma once

#include <tlv/detail/layouts.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tlvdump {

enum class Layout { packed16, packed32, aligned16, aligned32 };

struct Format {
    Layout layout = Layout::packed16;
    bool net = true;      // header numbers in network order
    bool legacy = false;  // 32-bit aligned legacy form (network order only)
};

[[nodiscard]] bool parse_layout(const std::string &name, Layout *out);
const char *layout_name(Layout layout);
// "network" or "host".
inline const char *order_name(const Format &f) { return f.net ? "network" : "host"; }

inline bool is_wide(Layout l) { return l == Layout::packed32 || l == Layout::aligned32; }
inline bool is_aligned(Layout l) { return l == Layout::aligned16 || l == Layout::aligned32; }

// Calls visit(tlv::arrays::Rules<L>{}) with the traits L that read arrays of
// the format: the same rules the library's primitives and checks use.
template <class Visit>
auto with_rules(const Format &f, Visit &&visit) {
    using namespace tlv::arrays;
    switch (f.layout) {
    case Layout::packed32: return visit(Rules<Packed32>{});
    case Layout::aligned16: return visit(Rules<Aligned16>{});
    case Layout::aligned32:
        if (f.legacy && f.net) return visit(Rules<Aligned32Legacy>{});
        return visit(Rules<Aligned32>{});
    case Layout::packed16: break;
    }
    return visit(Rules<Packed16>{});
}

// The traits behind a Rules<L>.
template <class R>
struct TraitsOf;
template <class L>
struct TraitsOf<tlv::arrays::Rules<L>> {
    using type = L;
};

// Longest value the layout can hold.
uint64_t max_length(Layout layout);

// The legacy form keeps each header number in the first half of its 4-byte
// slot; the second halves of the two slots are filler that readers ignore
// and writers zero.  The filler of a header, as 4 bytes, and back.
constexpr size_t kFillerBytes = 4;
void read_filler(const uint8_t *header, uint8_t *filler);
void write_filler(uint8_t *header, const uint8_t *filler);

}  // namespace tlvdump
