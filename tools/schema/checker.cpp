// SPDX-License-Identifier: MIT
#include "checker.hpp"

#include <map>
#include <set>

#include "generated_names.hpp"
#include "keywords.hpp"
#include "layout.hpp"

namespace tlv::schema {

namespace {


// What a display shows, when the field's type is not that: nullptr when
// it is.
const char *display_misfit(Display d, const TypeRef &t) {
    // The result is a noun phrase that display() puts after "shows", so each returned text has to
    // read on from there. The address displays compare the exact size: ipv4 on bytes[4] gives
    // nullptr, on bytes[16] it gives "a bytes[4] value".
    const bool bytes = t.kind == TypeRef::Kind::bytes;
    switch (d) {
    case Display::plain: return nullptr;
    case Display::ipv4: return bytes && t.size == 4 ? nullptr : "a bytes[4] value";
    case Display::ipv6: return bytes && t.size == 16 ? nullptr : "a bytes[16] value";
    case Display::ether: return bytes && t.size == 6 ? nullptr : "a bytes[6] value";
    case Display::hex: break;
    }
    // hex is the one display that leaves the switch by break and is judged here. A field whose
    // type is not a scalar fails on kind before its scalar member is looked at.
    const bool unsigned_integer = t.kind == TypeRef::Kind::scalar &&
                                  (t.scalar == Scalar::u8 || t.scalar == Scalar::u16 ||
                                   t.scalar == Scalar::u32 || t.scalar == Scalar::u64);
    return unsigned_integer ? nullptr : "an unsigned integer (u8, u16, u32 or u64)";
}

// Checks a parsed schema in passes over all its messages and reports through Diagnostics. The maps
// filled by the first passes hold plain pointers to the schema's messages, so those messages must
// stay in place while the checker runs.
class Checker {
public:
    Checker(Schema &s, Diagnostics &d) : schema_(s), diagnostics_(d) {}

    // The order of the passes matters. collect_messages() fills by_name_, which
    // collect_generated_names() and resolve() read; callbacks() and macro_members() need
    // generated_ and macros_ complete for all files. An error stops no pass, so later passes must
    // cope with duplicate messages and unresolved types.
    void run() {
        collect_messages();
        collect_generated_names();
        // Every field type is resolved before message() looks at any of them: a field may name a
        // message defined further down or in another file, and has_variable_part(), containment()
        // and nesting() follow types into other messages.
        for (auto &file : schema_.files)
            for (auto &m : file->messages)
                for (Item &item : m->items) {
                    // Group members are resolved too, although group() rejects messages as
                    // members: an unknown type name inside a group is then reported as unknown as
                    // well.
                    if (!item.is_group()) resolve(item.field().type);
                    else
                        for (Field &f : item.group().members) resolve(f.type);
                }
        for (auto &file : schema_.files)
            for (auto &m : file->messages) message(*m);
        for (auto &file : schema_.files)
            for (auto &m : file->messages) containment(*m);
        for (auto &file : schema_.files)
            for (auto &m : file->messages) {
                callbacks(*m);
                macro_members(*m);
                structure_size(*m);
                nesting(*m);
            }
    }

private:
    void error(const Location &where, const std::string &message) {
        diagnostics_.error(where, message);
    }

    // Reports a name that reserved_as() finds taken in the given scope; `what` opens the message,
    // as in "package name ... is ...". The name is only reported, so the caller carries on with it
    // unchanged.
    void name(const Location &where, const std::string &n, const char *what, NameScope scope) {
        const ReservedName r = reserved_as(n, scope);
        if (r != ReservedName::none) error(where, std::string(what) + " name " + quote_name(n) + " is " + describe(r));
    }

    void collect_messages() {
        for (auto &file : schema_.files) {
            // The C++ namespace of the bindings and the prefix of the C names.
            if (!file->package.empty()) name(file->package_where, file->package, "package", NameScope::global);
            // Message names share one map across all files and packages, so two files with
            // different packages still cannot both define a message of the same name.
            for (auto &m : file->messages) {
                if (file->package.empty()) {
                    name(m->where, m->name, "message", NameScope::global);
                } else {  // a type in the namespace; its C name at file scope
                    name(m->where, m->name, "message", NameScope::member);
                    // The C name is tested only when the plain name passed, so that one message
                    // does not get two reports for one bad name. With package net and message
                    // Addr, the names tested are Addr as a member and net_Addr as a global.
                    if (reserved_as(m->name, NameScope::member) == ReservedName::none)
                        name(m->where, m->c_name(), "message C", NameScope::global);
                }
                // Only there to receive the output of scalar_from_name(); the question is whether
                // the name is a scalar's, not which one.
                Scalar s;
                if (scalar_from_name(m->name, &s) || m->name == "bytes" || m->name == "string")
                    error(m->where, "message name " + quote_name(m->name) + " is a type of the language");
                // emplace() keeps the first definition when a name comes twice. Later lookups,
                // including those of resolve(), therefore lead to the first one, and the error
                // points back to its file and line.
                auto [it, fresh] = by_name_.emplace(m->name, m.get());
                if (!fresh)
                    error(m->where, "message " + quote_name(m->name) + " already defined at " +
                                        it->second->where.file + ":" +
                                        std::to_string(it->second->where.line));
                if (!m->init.empty()) name(m->init_where, m->init, "init function", NameScope::global);
            }
        }
    }

    // The names the output declares for each message at file scope; two
    // messages must not declare the same one.
    void collect_generated_names() {
        for (auto &file : schema_.files) {
            for (auto &m : file->messages) {
                // at() finds an entry because collect_messages() entered every message's name. The
                // pointer comparison is true only for the later of two definitions, which would
                // otherwise clash with the first on its generated names too.
                if (by_name_.at(m->name) != m.get()) continue;  // defined twice: reported
                std::set<const Message *> met;  // one report for each message met
                for (const std::string &n : generated_names(*m)) {
                    // The first message to declare a name owns it. A name that generated_names()
                    // gives twice for one message is no clash, hence the comparison with m.
                    // met.insert() comes last, so it records a message only on a real clash: if
                    // two messages share five names, only the first shared name is reported.
                    auto [it, fresh] = generated_.emplace(n, m.get());
                    if (!fresh && it->second != m.get() && met.insert(it->second).second)
                        error(m->where, "message " + quote_name(m->name) + " and message " +
                                            quote_name(it->second->name) + " (" + file_and_line(it->second->where) +
                                            ") would both declare " + quote_name(n));
                }
                for (const std::string &macro : generated_macros(*m)) macros_.emplace(macro, m.get());
            }
        }
    }

    static std::string file_and_line(const Location &where) {
        return where.file + ":" + std::to_string(where.line);
    }

    // A callback is one function with one signature: the roles of a
    // user-defined field and init_fn each have their own.
    void callback(const Location &where, const std::string &n, const char *role) {
        // A clash with generated code is reported first and returns before callbacks_ is touched,
        // so the name gets no role and a later use of it yields this same error rather than one
        // about roles.
        const auto gen = generated_.find(n);
        if (gen != generated_.end()) {
            error(where, "callback name " + quote_name(n) + " is declared by the code of message " +
                             quote_name(gen->second->name) + " (" + file_and_line(gen->second->where) + ")");
            return;
        }
        // The map spans all messages and files. One function may serve as to_tlv for many fields,
        // but if it is first met as to_tlv and then named as length, the second use is reported
        // with the place of the first. The first role stays on record.
        auto [it, fresh] = callbacks_.emplace(n, std::make_pair(std::string(role), where));
        if (!fresh && it->second.first != role)
            error(where, "callback " + quote_name(n) + " cannot be the " + role + " callback: it is the " +
                             it->second.first + " callback at " + file_and_line(it->second.second));
    }

    void callbacks(const Message &m) {
        if (!m.init.empty()) callback(m.init_where, m.init, "init");
        for (const Item &item : m.items) {
            const Field *f = item.as_field();
            if (f == nullptr || !f->user) continue;
            const Callbacks &c = f->callbacks;
            callback(c.to_tlv_where, c.to_tlv, "to_tlv");
            callback(c.from_tlv_where, c.from_tlv, "from_tlv");
            callback(c.length_where, c.length, "length");
        }
    }

    // Members may not be spelt as a macro of the output (NAME_ENTRIES,
    // NAME_FIELD_TYPE, ...).
    void macro_member(const Location &where, const std::string &n, const char *what) {
        // The comparison is exact, case included, and macros_ covers all messages, so a member is
        // also checked against the macros of messages other than its own.
        auto it = macros_.find(n);
        if (it != macros_.end())
            error(where, std::string(what) + " name " + quote_name(n) + " is the macro of message " +
                             quote_name(it->second->name) + " (" + file_and_line(it->second->where) + ")");
    }

    void macro_members(const Message &m) {
        for (const Item &item : m.items) {
            macro_member(item.where(), item.name(), item.is_group() ? "group" : "field");
            if (item.is_group())
                for (const Field &f : item.group().members) macro_member(f.where, f.name, "field");
        }
    }

    // The capacity is bounded before it is multiplied, which keeps the 64-bit product from
    // wrapping for elements of up to 2^33 bytes. With 4-byte elements, 500000000 of them make
    // 2000000000 bytes and pass, while 600000000 make 2400000000 and are too large. An element
    // size of 0 leaves only the bound on the capacity.
    static bool array_too_large(const Field &f) {
        const uint64_t elem = element_bytes(f);
        return f.repeat == Repeat::fixed &&
               (f.capacity > 0x7fffffff || (elem > 0 && f.capacity * elem > 0x7fffffff));
    }

    // The engine's offsets and sizes are 32-bit numbers.  (An array too
    // large on its own is reported as such.)
    void structure_size(const Message &m) {
        for (const Item &item : m.items)
            if (item.as_field() != nullptr && array_too_large(*item.as_field())) return;
        const uint64_t size = layouts_.size(m);
        // 0x7fffffff is 2147483647, so a structure of exactly that size passes. From
        // Layouts::kTooLarge upwards the report gives words in place of the number.
        if (size > 0x7fffffff)
            error(m.where, "message " + quote_name(m.name) + " is a structure of " +
                               (size >= Layouts::kTooLarge ? "more than 2^62" : std::to_string(size)) +
                               " bytes, more than 2147483647");
    }

    // The tables may hold one another at most TLVU_MAX_NESTING levels below
    // the top one (tlvu_table_check walks each sub-table once, the first
    // time it meets it, and a table already on its path not again).
    void nesting(const Message &m) {
        // Both sets are new for each message, since depth is counted from the message under test
        // as the top table. too_deep() sets deepest whenever it returns true, so it can be
        // dereferenced in the report.
        std::set<const Message *> path, done;
        const Message *deepest = nullptr;
        if (too_deep(m, 1, path, done, &deepest))
            error(m.where, "message " + quote_name(m.name) + " holds messages nested more than " +
                               std::to_string(kMaxNestedTables - 1) + " levels deep (down to " +
                               quote_name(deepest->name) + ")");
    }

    // Walks depth first; `depth` is the number of tables on the path, m included. In a chain of 66
    // messages the 65th is entered at depth 65, finds one more below it and returns true with the
    // 66th in *deepest; a chain of 65 passes. The recursion itself thus never goes deeper than 65
    // calls.
    bool too_deep(const Message &m, int depth, std::set<const Message *> &path,
                  std::set<const Message *> &done, const Message **deepest) {
        path.insert(&m);
        for (const Item &item : m.items) {
            const Message *sub = item.as_field() != nullptr ? held_message(*item.as_field()) : nullptr;
            if (sub == nullptr) continue;
            // path stops the walk at a message that holds itself, which a variable array allows.
            // done skips a message already walked in full, even when it is now met at another
            // depth, matching the single walk described at nesting().
            if (path.count(sub) != 0 || done.count(sub) != 0) continue;
            if (depth >= kMaxNestedTables) {
                *deepest = sub;
                return true;
            }
            if (too_deep(*sub, depth + 1, path, done, deepest)) return true;
            done.insert(sub);
        }
        // Leaves path as the caller had it, so the message's siblings are not taken for its
        // descendants. The returns of true skip this, which does no harm because the whole search
        // then ends and nesting() drops the sets.
        path.erase(&m);
        return false;
    }

    // Tables on one path: the top one and TLVU_MAX_NESTING below it.
    static constexpr int kMaxNestedTables = 65;

    void message(Message &m) {
        // A message that lost its items to syntax errors has been marked by syntax_errors, and is
        // not also called empty.
        if (m.items.empty() && !m.syntax_errors) error(m.where, "message " + quote_name(m.name) + " has no fields");
        // These maps belong to one message: different messages may reuse member names and type
        // numbers. names is shared by the fields and the groups, while the members of a group get
        // a map of their own in group().
        std::map<std::string, Location> names;
        std::map<std::string, std::pair<std::string, Location>> macros;  // macro -> name, where
        std::map<uint64_t, Location> numbers;
        for (const Reserved &r : m.reserved)
            if (r.high > 0xffff) error(r.where, "reserved number does not fit 16 bits");
        for (size_t i = 0; i < m.items.size(); ++i) {
            Item &item = m.items[i];
            const bool last = i + 1 == m.items.size();
            field_macros(m, item, macros);
            if (item.is_group()) group(m, item.group(), names);
            else field(m, item.field(), last, names);
            number(m, item.number(), item.number_where(), numbers);
        }
    }

    // Names that differ only in case give a field or group the same macros.
    void field_macros(const Message &m, const Item &item,
                      std::map<std::string, std::pair<std::string, Location>> &macros) {
        const std::string &n = item.name();
        const std::string macro = type_macro(m, n);
        auto [it, fresh] = macros.emplace(macro, std::make_pair(n, item.where()));
        if (!fresh && it->second.first != n)  // the same name twice is reported as such
            error(item.where(), quote_name(n) + " and " + quote_name(it->second.first) + " (line " +
                                    std::to_string(it->second.second.line) + ") would both define " +
                                    quote_name(macro));
    }

    void member_name(const Field &f, std::map<std::string, Location> &names) {
        name(f.where, f.name, "field", NameScope::member);
        claim(f.where, f.name, names);
        // An array also takes the name with _count added. A fixed or variable array x therefore
        // clashes with a field called x_count, whichever of the two comes first.
        if (f.repeat != Repeat::one) claim(f.where, f.name + "_count", names);
    }

    void claim(const Location &where, const std::string &n, std::map<std::string, Location> &names) {
        auto [it, fresh] = names.emplace(n, where);
        if (!fresh)
            error(where, "member " + quote_name(n) + " already declared at line " +
                             std::to_string(it->second.line));
    }

    void number(const Message &m, uint64_t n, const Location &where,
                std::map<uint64_t, Location> &numbers) {
        // A number over 16 bits returns at once and is not recorded, so using 65536 twice gives
        // two reports of size and none of reuse.
        if (n > 0xffff) {
            error(where, "type number " + std::to_string(n) + " does not fit 16 bits");
            return;
        }
        // Both ends of a reserved range count: with 5 to 9 reserved, 9 is reported and 10 is not.
        // A reserved number is still recorded below, so a second use of it is reported as a
        // duplicate as well.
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
            error(t.where, "unknown type " + quote_name(t.message_name));
            // t.message is left as it was for an unknown name. Code that follows it must test for
            // null, as field() and containment() do.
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
            // A capacity of 0 gets this report alone, because its product in array_too_large() is
            // 0. Variable arrays are not tested here.
            if (f.capacity < 1) error(f.where, "array capacity must be at least 1");
            if (array_too_large(f))
                error(f.where, "array of " + std::to_string(f.capacity) + " elements is too large");
        }
    }

    // [display(...)] fits one type of value, and not a user-defined field
    // (whose value is what its callbacks make).
    void display(const Field &f) {
        if (f.display == Display::plain) return;
        const std::string option = std::string("display(") + display_name(f.display) + ")";
        const char *misfit = display_misfit(f.display, f.type);
        // The user-defined case is tested before the misfit so that a field wrong on both counts
        // gets a single report, the one that holds whatever its type is.
        if (f.user)
            error(f.display_where, option + " does not apply to a user-defined field");
        else if (misfit != nullptr)
            error(f.display_where, option + " shows " + misfit + ", not " + type_name(f.type));
    }

    void field(const Message &m, Field &f, bool last, std::map<std::string, Location> &names) {
        member_name(f, names);
        sizes(f);
        display(f);
        if (f.order != Order::inherit && !f.user && !is_scalar(f.type))
            error(f.order_where, "byte order applies to scalars only");
        if (f.user) {
            const Callbacks &c = f.callbacks;
            // Only reserved names are caught here. Clashes with generated names and between roles
            // wait for callbacks(), in the last pass.
            name(c.to_tlv_where, c.to_tlv, "callback", NameScope::global);
            name(c.from_tlv_where, c.from_tlv, "callback", NameScope::global);
            name(c.length_where, c.length, "callback", NameScope::global);
            if (f.type.kind == TypeRef::Kind::message)
                error(f.type.where, "a user-defined field holds a scalar, bytes or a string");
        }
        if (f.repeat == Repeat::variable && !last)
            error(f.where, "variable array " + quote_name(f.name) + " must be the last field of " +
                               quote_name(m.name));
        const Message *sub = f.type.message;
        // A sub-message that ends in a variable array has no fixed end in memory, so whatever
        // follows it by value would overlap its elements. In a fixed array the next element
        // follows, which is wrong even for the last field; a single one is accepted as the last
        // field. Variable arrays of such messages are exempt from this test.
        if (sub != nullptr && !f.user && f.repeat != Repeat::variable && has_variable_part(*sub)) {
            if (f.repeat == Repeat::fixed)
                error(f.where, "fixed array of " + quote_name(sub->name) +
                                   ", which has a variable array: its elements would overlap");
            else if (!last)
                error(f.where, "field " + quote_name(f.name) + " of " + quote_name(sub->name) +
                                   " (which has a variable array) must be the last field");
        }
    }

    void group(const Message &m, Group &g, std::map<std::string, Location> &names) {
        name(g.where, g.name, "group", NameScope::member);
        claim(g.where, g.name, names);
        if (g.members.empty()) error(g.where, "group " + quote_name(g.name) + " has no members");
        // Members are claimed in a map of their own, so a group member may share its name with a
        // field of the message but not with another member of the group.
        std::map<std::string, Location> inner;
        for (Field &f : g.members) {
            name(f.where, f.name, "field", NameScope::member);
            claim(f.where, f.name, inner);
            sizes(f);
            display(f);
            // travels_swapped() is asked only about scalars and bytes, since other types have been
            // rejected by the first branch. The report turns the size into bits: a bytes[4] member
            // is described as a 32-bit number.
            if (!is_scalar(f.type) && f.type.kind != TypeRef::Kind::bytes)
                error(f.type.where, "a group member is a scalar or bytes[N]");
            else if (travels_swapped(m, g, f))
                error(f.type.where, "bytes[" + std::to_string(f.type.size) + "] member " + quote_name(f.name) +
                                        " of a group in network order would travel byte-swapped, as a " +
                                        std::to_string(f.type.size * 8) +
                                        "-bit number does; make it a field of its own, or give the group [host]");
        }
        const uint64_t total = group_bytes(g);
        if (total > kMaxValueLength)
            error(g.where, "group " + quote_name(g.name) + " of " + std::to_string(total) +
                               " bytes does not fit a TLV");
    }

    // A message may hold a message of its own kind only through a variable
    // array (each element then lies after its parent in memory).
    void containment(const Message &m) {
        // Shared by all fields of m, as the target stays the same: a message searched once need
        // not be searched again. Two fields of one type that leads back to m therefore give one
        // report, at the first.
        std::set<const Message *> seen;
        for (const Item &item : m.items) {
            const Field *f = item.as_field();
            if (f == nullptr || !holds_by_value(*f) || f->type.message == nullptr) continue;
            if (contains(*f->type.message, &m, seen))
                error(f->where, "message " + quote_name(m.name) + " contains itself through " + quote_name(f->name) +
                                    "; only a variable array can hold it");
        }
    }

    bool contains(const Message &outer, const Message *target, std::set<const Message *> &seen) {
        // The target is compared before seen is consulted, so reaching it counts however the
        // search got there. seen ends cycles that miss the target: if A holds B and B holds
        // itself, the search for A stops at the second B and returns false, and the error falls to
        // B when its own turn comes.
        if (&outer == target) return true;
        if (!seen.insert(&outer).second) return false;
        for (const Item &item : outer.items) {
            const Field *f = item.as_field();
            if (f != nullptr && holds_by_value(*f) && f->type.message != nullptr &&
                contains(*f->type.message, target, seen))
                return true;
        }
        return false;
    }

    // Not const, because resolve() writes the message pointers into the schema's types.
    Schema &schema_;
    Diagnostics &diagnostics_;
    std::map<std::string, const Message *> by_name_;
    std::map<std::string, const Message *> generated_;  // name -> the message that declares it
    std::map<std::string, const Message *> macros_;
    std::map<std::string, std::pair<std::string, Location>> callbacks_;  // name -> role, where
    Layouts layouts_;
};

}  // namespace

// The outcome is in diagnostics, as nothing is returned. The schema comes back with its message
// types linked to their definitions, apart from names that were unknown.
void check(Schema &schema, Diagnostics &diagnostics) { Checker(schema, diagnostics).run(); }

}  // namespace tlv::schema
