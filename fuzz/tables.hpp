// SPDX-License-Identifier: MIT
// Template tables exercised by the fuzz targets and the seed generator:
// every entry kind (plain, network-order scalars, fixed and variable
// arrays, groups, nested structures, arrays of them, user-defined values).
#pragma once

#include <tlv/template.h>

#include <cstddef>
#include <cstdint>

namespace fuzztables {

struct Inner {
    uint16_t a;
    uint32_t b;
    uint8_t blob[5];
};

struct Outer {
    uint32_t id;
    uint64_t stamp;
    uint8_t raw[6];
    uint16_t fixed[4];
    uint8_t group_head;
    uint32_t group_word;
    uint16_t group_half;
    Inner inner;
    Inner inners[2];
    char name[12];
    uint32_t checksum;
    uint8_t plain_head;
    uint16_t plain_member;
    uint32_t var[1];  // variable array: the elements run past the structure
};

// The decoded size of an Outer without variable elements.
constexpr int32_t kOuterFixedSize = static_cast<int32_t>(offsetof(Outer, var));

// Types of the outer table's entries.
enum : uint16_t {
    kId = 1, kStamp, kRaw, kFixed, kGroup, kInner, kInners, kName, kChecksum, kPlainGroup, kVar
};

// The outer table's entries before its terminator.
constexpr int32_t kOuterEntries = 14;

// The outer table in network or host order, and the inner table in the
// other order.
tlvu_template_table *outer_table(bool host_order);

}  // namespace fuzztables
