// The wire layouts tlvdump reads and writes, and how their headers look.
#pragma once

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

bool parse_layout(const std::string &name, Layout *out);
const char *layout_name(Layout layout);

inline bool is_wide(Layout l) { return l == Layout::packed32 || l == Layout::aligned32; }
inline bool is_aligned(Layout l) { return l == Layout::aligned16 || l == Layout::aligned32; }
inline size_t header_size(Layout l) { return is_wide(l) ? 8 : 4; }

}  // namespace tlvdump
