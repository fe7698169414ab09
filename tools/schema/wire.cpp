// SPDX-License-Identifier: MIT
#include "wire.hpp"

#include <set>

namespace tlv::schema {

// Derives sizes, byte order and growth from a field's kind, repeat and order, keeping no state. A
// field or group's own order wins, and the message's order applies only where it says inherit.
bool is_scalar(const TypeRef &t) { return t.kind == TypeRef::Kind::scalar; }

const Message *held_message(const Field &f) {
    return f.user || f.type.kind != TypeRef::Kind::message ? nullptr : f.type.message;
}

bool holds_by_value(const Field &f) {
    return f.type.kind == TypeRef::Kind::message && f.repeat != Repeat::variable && !f.user;
}

uint64_t element_bytes(const Field &f) {
    switch (f.type.kind) {
    case TypeRef::Kind::scalar: return static_cast<uint64_t>(scalar_size(f.type.scalar));
    case TypeRef::Kind::bytes:
    case TypeRef::Kind::string: return f.type.size;
    case TypeRef::Kind::message: return 0;
    }
    return 0;
}

std::optional<uint64_t> fixed_value_bytes(const Field &f) {
    if (f.user) return std::nullopt;
    switch (f.type.kind) {
    case TypeRef::Kind::scalar: return static_cast<uint64_t>(scalar_size(f.type.scalar));
    case TypeRef::Kind::bytes: return f.type.size;
    default: return std::nullopt;
    }
}

uint64_t group_bytes(const Group &g) {
    uint64_t sum = 0;
    // Repeat is not multiplied in, and a message member would add 0.
    for (const Field &f : g.members) sum += element_bytes(f);
    return sum;
}

bool travels_in_network_order(const Message &m, const Field &f) {
    const Order order = f.order == Order::inherit ? m.order : f.order;
    if (order != Order::network) return false;
    if (f.user) return true;
    if (!is_scalar(f.type)) return false;
    // One byte has no order to swap, so u8 and i8 are false here even in a network-order message.
    return scalar_size(f.type.scalar) > 1;
}

bool group_in_network_order(const Message &m, const Group &g) {
    return (g.order == Order::inherit ? m.order : g.order) == Order::network;
}

bool travels_swapped(const Message &m, const Group &g, const Field &member) {
    const uint64_t n = member.type.size;
    // With network order in force, bytes[4] is true, but bytes[6] and a u32 member are false.
    return member.type.kind == TypeRef::Kind::bytes && group_in_network_order(m, g) &&
           (n == 2 || n == 4 || n == 8);
}

namespace {

bool variable_part(const Message &m, std::set<const Message *> &seen) {
    // A message seen before ends the walk: if A ends in B and B ends in A, the second visit to A
    // returns false instead of recursing forever.
    if (m.items.empty() || !seen.insert(&m).second) return false;
    const Field *last = m.items.back().as_field();
    if (last == nullptr) return false;
    if (last->repeat == Repeat::variable) return true;
    // Only a single message in last place is followed; a fixed array of messages is not.
    return holds_by_value(*last) && last->type.message != nullptr && last->repeat == Repeat::one &&
           variable_part(*last->type.message, seen);
}

}  // namespace

bool has_variable_part(const Message &m) {
    std::set<const Message *> seen;
    return variable_part(m, seen);
}

}  // namespace tlv::schema
