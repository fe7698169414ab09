// SPDX-License-Identifier: MIT
#include "checker.hpp"

#include <map>
#include <set>

#include "keywords.hpp"

namespace tlv::schema {

namespace {

// Validates a parsed schema and links field types to the messages they name, carrying on after a
// breach so that one run can report several. The passes run in sequence over all files: message
// names are gathered into a map, field types are resolved through it, then the per-message rules
// and the search for self-containing messages follow the resulting pointers. A type whose name is
// unknown is reported and left unlinked, and the later passes skip null links. The free functions
// at the end answer layout and byte-order questions; the variable-part answer depends on the links
// being resolved first.
std::string quoted(const std::string &s) { return "'" + s + "'"; }

// True where the field's structure lies inside its parent: a single message or a fixed array of
// them. Variable arrays are left out because their elements lie after the parent, which is what
// lets a message hold its own kind.
bool is_by_value_message(const Field &f) {
    return f.type.kind == TypeRef::Kind::message && f.repeat != Repeat::variable && !f.user;
}

// Element size where the schema fixes it (not for messages): 0 if unknown.
uint64_t element_size(const Field &f) {
    switch (f.type.kind) {
    case TypeRef::Kind::scalar: return static_cast<uint64_t>(scalar_size(f.type.scalar));
    case TypeRef::Kind::bytes:
    case TypeRef::Kind::string: return f.type.size;
    case TypeRef::Kind::message: return 0;
    }
    return 0;
}

class Checker {
public:
    Checker(Schema &s, Diagnostics &d) : schema_(s), diagnostics_(d) {}

    // Names must all be collected before types are resolved, so that a field can name a message
    // defined further down or in another file. Resolving must finish for all messages before the
    // rules run, since field() follows links into other messages to find variable parts.
    void run() {
        collect_messages();
        for (auto &file : schema_.files)
            for (auto &m : file->messages)
                for (Item &item : m->items) {
                    if (!item.is_group) resolve(item.field.type);
                    for (Field &f : item.group.members) resolve(f.type);
                }
        for (auto &file : schema_.files)
            for (auto &m : file->messages) message(*m);
        for (auto &file : schema_.files)
            for (auto &m : file->messages) containment(*m);
    }

private:
    void error(const Location &where, const std::string &message) {
        diagnostics_.error(where, message);
    }

    void name(const Location &where, const std::string &n, const char *what) {
        if (is_reserved_word(n))
            error(where, std::string(what) + " name " + quoted(n) + " is a C or C++ keyword");
    }

    void collect_messages() {
        for (auto &file : schema_.files) {
            for (auto &m : file->messages) {
                name(m->where, m->name, "message");
                Scalar s;
                if (scalar_from_name(m->name, &s) || m->name == "bytes" || m->name == "string")
                    error(m->where, "message name " + quoted(m->name) + " is a type of the language");
                // emplace keeps the first definition, so a later duplicate is reported against it
                // and references resolve to the first.
                auto [it, fresh] = by_name_.emplace(m->name, m.get());
                if (!fresh)
                    error(m->where, "message " + quoted(m->name) + " already defined at " +
                                        it->second->where.file + ":" +
                                        std::to_string(it->second->where.line));
                if (!m->init.empty()) name(m->where, m->init, "init function");
            }
        }
    }

    void message(Message &m) {
        if (m.items.empty() && !m.syntax_errors) error(m.where, "message " + quoted(m.name) + " has no fields");
        std::map<std::string, Location> names;
        std::map<uint64_t, Location> numbers;
        for (const Reserved &r : m.reserved)
            if (r.high > 0xffff) error(r.where, "reserved number does not fit 16 bits");
        for (size_t i = 0; i < m.items.size(); ++i) {
            Item &item = m.items[i];
            const bool last = i + 1 == m.items.size();
            if (item.is_group) {
                group(m, item.group, names);
                number(m, item.group.number, item.group.number_where, numbers);
            } else {
                field(m, item.field, last, names);
                number(m, item.field.number, item.field.number_where, numbers);
            }
        }
    }

    void member_name(const Field &f, std::map<std::string, Location> &names) {
        name(f.where, f.name, "field");
        claim(f.where, f.name, names);
        // An array takes a second member name for its element count: an array `x` claims both `x`
        // and `x_count`, so a separate field `x_count` is a duplicate.
        if (f.repeat != Repeat::one) claim(f.where, f.name + "_count", names);
    }

    void claim(const Location &where, const std::string &n, std::map<std::string, Location> &names) {
        auto [it, fresh] = names.emplace(n, where);
        if (!fresh)
            error(where, "member " + quoted(n) + " already declared at line " +
                             std::to_string(it->second.line));
    }

    void number(const Message &m, uint64_t n, const Location &where,
                std::map<uint64_t, Location> &numbers) {
        // A number above 65535 is reported once and not recorded, so it takes no part in the
        // reserved and duplicate checks.
        if (n > 0xffff) {
            error(where, "type number " + std::to_string(n) + " does not fit 16 bits");
            return;
        }
        for (const Reserved &r : m.reserved)
            if (n >= r.low && n <= r.high)
                error(where, "type number " + std::to_string(n) + " is reserved (line " +
                                 std::to_string(r.where.line) + ")");
        auto [it, fresh] = numbers.emplace(n, where);
        if (!fresh)
            error(where, "type number " + std::to_string(n) + " already used at line " +
                             std::to_string(it->second.line));
    }

    void resolve(TypeRef &t) {
        if (t.kind != TypeRef::Kind::message) return;
        auto it = by_name_.find(t.message_name);
        if (it == by_name_.end()) {
            error(t.where, "unknown type " + quoted(t.message_name));
            return;
        }
        t.message = it->second;
    }

    void sizes(const Field &f) {
        if ((f.type.kind == TypeRef::Kind::bytes || f.type.kind == TypeRef::Kind::string) &&
            (f.type.size < 1 || f.type.size > kMaxValueLength))
            error(f.type.where, std::string(f.type.kind == TypeRef::Kind::bytes ? "bytes" : "string") +
                                    " size must be 1 to " + std::to_string(kMaxValueLength));
        if (f.repeat == Repeat::fixed) {
            if (f.capacity < 1) error(f.where, "array capacity must be at least 1");
            const uint64_t elem = element_size(f);
            // The total must stay within a signed 32-bit range: 536870911 elements of 4 bytes make
            // 2147483644 and pass, one more makes 2147483648 and fails. Bounding the capacity
            // first keeps the product far from 64-bit overflow when the element size is itself in
            // range. For messages the element size is 0, so only the count is bounded.
            if (f.capacity > 0x7fffffff || (elem > 0 && f.capacity * elem > 0x7fffffff))
                error(f.where, "array of " + std::to_string(f.capacity) + " elements is too large");
        }
    }

    void field(const Message &m, Field &f, bool last, std::map<std::string, Location> &names) {
        member_name(f, names);
        sizes(f);
        if (f.order != Order::inherit && !f.user && f.type.kind != TypeRef::Kind::scalar)
            error(f.order_where, "byte order applies to scalars only");
        if (f.user) {
            for (const std::string *cb : {&f.callbacks.to_tlv, &f.callbacks.from_tlv,
                                          &f.callbacks.length})
                name(f.order_where, *cb, "callback");
            if (f.type.kind == TypeRef::Kind::message)
                error(f.type.where, "a user-defined field holds a scalar, bytes or a string");
        }
        if (f.repeat == Repeat::variable && !last)
            error(f.where, "variable array " + quoted(f.name) + " must be the last field of " +
                               quoted(m.name));
        const Message *sub = f.type.message;
        // A submessage with a variable part grows past its own size, so it may stand only once and
        // at the end: otherwise the next array element or the next member would lie where it
        // grows.
        if (sub != nullptr && !f.user && f.repeat != Repeat::variable && has_variable_part(*sub)) {
            if (f.repeat == Repeat::fixed)
                error(f.where, "fixed array of " + quoted(sub->name) +
                                   ", which has a variable array: its elements would overlap");
            else if (!last)
                error(f.where, "field " + quoted(f.name) + " of " + quoted(sub->name) +
                                   " (which has a variable array) must be the last field");
        }
    }

    void group(const Message &, Group &g, std::map<std::string, Location> &names) {
        name(g.where, g.name, "group");
        claim(g.where, g.name, names);
        if (g.members.empty()) error(g.where, "group " + quoted(g.name) + " has no members");
        // Members have a scope of their own, so two groups may both have a member `id`, while the
        // group's own name shares the scope of the message's fields.
        std::map<std::string, Location> inner;
        uint64_t total = 0;
        for (Field &f : g.members) {
            name(f.where, f.name, "field");
            claim(f.where, f.name, inner);
            sizes(f);
            if (f.type.kind != TypeRef::Kind::scalar && f.type.kind != TypeRef::Kind::bytes)
                error(f.type.where, "a group member is a scalar or bytes[N]");
            total += element_size(f);
        }
        if (total > kMaxValueLength)
            error(g.where, "group " + quoted(g.name) + " of " + std::to_string(total) +
                               " bytes does not fit a TLV");
    }

    // A message may hold a message of its own kind only through a variable
    // array (each element then lies after its parent in memory).
    void containment(const Message &m) {
        // The set is shared by all fields of this message, so no submessage is searched twice. A
        // second field that reaches the cycle through an already visited message therefore adds no
        // second error.
        std::set<const Message *> seen;
        for (const Item &item : m.items) {
            if (item.is_group || !is_by_value_message(item.field) || item.field.type.message == nullptr)
                continue;
            if (contains(*item.field.type.message, &m, seen))
                error(item.field.where, "message " + quoted(m.name) + " contains itself through " +
                                            quoted(item.field.name) +
                                            "; only a variable array can hold it");
        }
    }

    bool contains(const Message &outer, const Message *target, std::set<const Message *> &seen) {
        // The target is tested before the visited set, so reaching it counts every time. The set
        // ends the recursion on cycles that do not include the target, such as B and C holding
        // each other while A is checked.
        if (&outer == target) return true;
        if (!seen.insert(&outer).second) return false;
        for (const Item &item : outer.items)
            if (!item.is_group && is_by_value_message(item.field) &&
                item.field.type.message != nullptr &&
                contains(*item.field.type.message, target, seen))
                return true;
        return false;
    }

    Schema &schema_;
    Diagnostics &diagnostics_;
    std::map<std::string, const Message *> by_name_;
};

bool variable_part(const Message &m, std::set<const Message *> &seen) {
    // The visited set is needed because field() asks this before containment() has reported any
    // cycle: two messages that each end in the other would otherwise recurse without end.
    if (m.items.empty() || !seen.insert(&m).second) return false;
    const Item &last = m.items.back();
    if (last.is_group) return false;
    if (last.field.repeat == Repeat::variable) return true;
    // A fixed array of messages in last place does not count as a variable part; field() reports
    // such an array itself when its element type has one.
    return is_by_value_message(last.field) && last.field.type.message != nullptr &&
           last.field.repeat == Repeat::one && variable_part(*last.field.type.message, seen);
}

}  // namespace

void check(Schema &schema, Diagnostics &diagnostics) { Checker(schema, diagnostics).run(); }

bool has_variable_part(const Message &m) {
    std::set<const Message *> seen;
    return variable_part(m, seen);
}

bool travels_in_network_order(const Message &m, const Field &f) {
    const Order order = f.order == Order::inherit ? m.order : f.order;
    if (order != Order::network) return false;
    // A user-defined field takes the flag whatever its type, so this must come before the scalar
    // test, which would turn bytes and strings away.
    if (f.user) return true;
    if (f.type.kind != TypeRef::Kind::scalar) return false;
    return scalar_size(f.type.scalar) > 1;
}

bool group_in_network_order(const Message &m, const Group &g) {
    return (g.order == Order::inherit ? m.order : g.order) == Order::network;
}

}  // namespace tlv::schema
