// SPDX-License-Identifier: MIT
// The rules, one per kind of change (tlv-schema(5), "Evolving a schema"):
//   - a type number is a field's identity: fields are paired by number, a
//     field whose name moved to another number is renumbered;
//   - a field gone from the new version keeps its number reserved, and a
//     number reserved in the old version stays reserved (unused);
//   - a value keeps its length (scalars, bytes[N], groups), its type and
//     its byte order; a string's room may only grow for old writers and
//     only shrink for old readers;
//   - an array's writers send no more elements than its readers take;
//   - nested messages follow the same rules, and keep their arrays' order.
#include "compat.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "wire.hpp"

namespace tlv::schema {

namespace {

// The sides a change breaks.
struct Sides {
    bool readers = false;
    bool writers = false;
    // Sides only accumulate: a side once marked broken stays so, whatever is merged in later.
    Sides &operator|=(Sides o) {
        readers = readers || o.readers;
        writers = writers || o.writers;
        return *this;
    }
    bool any() const { return readers || writers; }
};
// The initialisers are positional, readers first and writers second, so swapping the two members
// of Sides would silently turn round every report.
constexpr Sides kOldReaders{true, false};
constexpr Sides kOldWriters{false, true};
constexpr Sides kBoth{true, true};

// Its result ends every change's message; the middle case serves renames, which carry kNoRecords.
std::string sides_text(Sides s) {
    if (s.readers && s.writers) return "breaks old readers and old writers";
    if (!s.any()) return "the records do not change";
    return s.readers ? "breaks old readers" : "breaks old writers";
}
constexpr Sides kNoRecords{false, false};  // a change of names only

// ---- what travels ----

std::string field_text(const Field &f) {
    std::string t = f.user ? "user-defined " + type_name(f.type) : type_name(f.type);
    if (f.repeat == Repeat::fixed) return "an array of " + std::to_string(f.capacity) + " " + t;
    if (f.repeat == Repeat::variable) return "a variable array of " + t;
    return t;
}

// The most elements a field's writers send and its readers take.
uint64_t most_elements(const Field &f) {
    // The same bound serves a field as sender and as receiver. The variable case yields the
    // largest uint64_t, so a variable array exceeds any smaller capacity, while two variable
    // arrays compare equal and give no report.
    switch (f.repeat) {
    case Repeat::one: return 1;
    case Repeat::fixed: return f.capacity;
    case Repeat::variable: return std::numeric_limits<uint64_t>::max();
    }
    return 1;
}

std::string sent_text(const Field &f) {
    switch (f.repeat) {
    case Repeat::one: return "one value";
    case Repeat::fixed: return "up to " + std::to_string(f.capacity) + " elements";
    case Repeat::variable: return "any number of elements";
    }
    return "";
}

// Called only for the side that takes fewer elements. A variable array has the highest bound and
// can never be that side, so a single value and a fixed array are the two cases to word.
std::string taken_text(const Field &f) {
    if (f.repeat == Repeat::one)
        return "one (strict readers refuse a second one, lenient readers keep the last)";
    return "at most " + std::to_string(f.capacity) + " (TLV_RC_ARRAY_FULL beyond, strict and lenient)";
}

// Why a change breaks, and whom.
struct Verdict {
    // Gathers all reasons for one field or member, so that it gives a single change. If an array
    // grows from 8 to 16 elements and its scalar from 4 to 8 bytes, the sides merge to both and
    // the text holds two reasons joined by "; ".
    Sides sides;
    std::vector<std::string> reasons;
    void add(Sides s, std::string why) {
        sides |= s;
        reasons.push_back(std::move(why));
    }
    std::string text() const {
        std::string t;
        for (const std::string &r : reasons) t += (t.empty() ? "" : "; ") + r;
        return t;
    }
};

// At most one of the two tests holds. With 8 elements in the old version and 16 in the new, new
// writers may send 16 to readers that take 8, so old readers break; the reverse change breaks old
// writers. Equal bounds add nothing.
void compare_counts(const Field &of, const Field &nf, Verdict &v) {
    if (most_elements(nf) > most_elements(of))
        v.add(kOldReaders, "new writers send " + sent_text(nf) + ", old readers take " + taken_text(of));
    if (most_elements(of) > most_elements(nf))
        v.add(kOldWriters, "old writers send " + sent_text(of) + ", new readers take " + taken_text(nf));
}

const char kOtherLength[] = "strict readers refuse a value of the other length, lenient readers keep part of it";

// The room counts the terminating NUL, so a string of `room` bytes no longer fits. Growing from 16
// to 32 reports that new writers' strings of 16 bytes or more are refused by strict old readers
// and cut to 15 bytes by lenient ones. The limit quoted is the smaller room, that of the reading
// side.
void compare_strings(uint64_t old_room, uint64_t new_room, Verdict &v) {
    auto cut = [](const char *writers, const char *readers, uint64_t room) {
        return std::string(writers) + " writers' strings of " + std::to_string(room) +
               " bytes or more are refused by strict " + readers + " readers and cut to " +
               std::to_string(room - 1) + " bytes by lenient ones";
    };
    if (new_room > old_room) v.add(kOldReaders, cut("new", "old", old_room));
    if (new_room < old_room) v.add(kOldWriters, cut("old", "new", new_room));
}

// The tests run from the coarsest difference to the finest and stop at the first, so a value that
// changes both size and type gets the length reason alone. Byte order matters only from two bytes
// up: a one-byte value reads the same either way.
void compare_scalars(Scalar o, bool old_net, Scalar n, bool new_net, Verdict &v) {
    if (scalar_size(o) != scalar_size(n)) {
        v.add(kBoth, kOtherLength);
    } else if (o != n) {
        v.add(kBoth, "the same " + std::to_string(scalar_size(n)) + " bytes are read as another type");
    } else if (old_net != new_net && scalar_size(n) > 1) {
        v.add(kBoth, std::string("the value travels in ") + (new_net ? "network" : "host") +
                         " order here and in " + (old_net ? "network" : "host") +
                         " order there: it is read byte-swapped, by strict readers too");
    }
}

// The values of two fields of the same number, other than nested messages
// (compared field by field).
void compare_values(const Message &om, const Field &of, const Message &nm, const Field &nf, Verdict &v) {
    const bool old_net = travels_in_network_order(om, of), new_net = travels_in_network_order(nm, nf);
    // Must come before the comparison of types: once callbacks make the value, the declared type
    // no longer tells what is sent.
    if (of.user != nf.user) {
        v.add(kBoth, "a user-defined value is what its callbacks make, which the other side does not read");
        return;
    }
    if (of.user) {  // what the callbacks send is the application's to keep
        if (old_net != new_net) v.add(kBoth, "its callbacks receive the other byte-order flag");
        return;
    }
    // The switch below reads the member of the type that belongs to its kind, and reads it on both
    // sides by the new field's kind. It therefore needs the kinds to be equal.
    if (of.type.kind != nf.type.kind) {
        v.add(kBoth, "the value's type changed");
        return;
    }
    switch (nf.type.kind) {
    case TypeRef::Kind::scalar: compare_scalars(of.type.scalar, old_net, nf.type.scalar, new_net, v); break;
    case TypeRef::Kind::bytes:
        if (of.type.size != nf.type.size) v.add(kBoth, kOtherLength);
        break;
    case TypeRef::Kind::string: compare_strings(of.type.size, nf.type.size, v); break;
    // Nothing is added here because fields() walks the two nested messages itself, after the
    // verdict on this field.
    case TypeRef::Kind::message: break;
    }
}

// ---- messages ----

// The reserved range of `m` that holds `n`, or null.
const Reserved *reservation(const Message &m, uint64_t n) {
    // Both ends of a range belong to it: 10 to 12 holds 10, 11 and 12. The pointer returned leads
    // into `m.reserved` and lasts only as long as that list stays unchanged.
    for (const Reserved &r : m.reserved)
        if (n >= r.low && n <= r.high) return &r;
    return nullptr;
}

bool reserves(const Message &m, uint64_t n) { return reservation(m, n) != nullptr; }

// Lookup of one message's items by either key, built once for each side of a pair. It stores
// pointers into `m.items`, so the message must outlive it and its items must not move. On a
// duplicate key, emplace keeps the first item.
struct Index {
    std::map<uint64_t, const Item *> by_number;
    std::map<std::string, const Item *> by_name;
    explicit Index(const Message &m) {
        for (const Item &i : m.items) {
            by_number.emplace(i.number(), &i);
            by_name.emplace(i.name(), &i);
        }
    }
    const Item *number(uint64_t n) const {
        auto it = by_number.find(n);
        return it == by_number.end() ? nullptr : it->second;
    }
    const Item *name(const std::string &n) const {
        auto it = by_name.find(n);
        return it == by_name.end() ? nullptr : it->second;
    }
};

class Comparer {
public:
    // The walk starts from the old main file, so a message that only the new version has gives no
    // change. The result is moved out of the member, which makes a Comparer good for a single run.
    std::vector<Change> run(const Schema &old_schema, const Schema &new_schema) {
        for (const auto &om : old_schema.main->messages) {
            // The name is sought in all files of the new schema, so a message that moved from the
            // main file to another loaded one is still paired.
            const Message *nm = find(new_schema, om->name);
            if (nm == nullptr) {
                add(om->where,
                    "message " + quote_name(om->name) + " is not in " + new_schema.main->path +
                        ": new readers have nothing to decode its records with",
                    kOldWriters);
                continue;
            }
            messages(*om, *nm);
        }
        return std::move(changes_);
    }

private:
    static const Message *find(const Schema &s, const std::string &name) {
        for (const auto &file : s.files)
            for (const auto &m : file->messages)
                if (m->name == name) return m.get();
        return nullptr;
    }

    void add(const Location &where, const std::string &message, Sides s) {
        changes_.push_back(Change{where, message + "; " + sides_text(s), s.readers, s.writers});
    }

    static std::string qualified(const Message &m, const std::string &name) { return quote_name(m.name + "." + name); }

    void messages(const Message &o, const Message &n) {
        // The pair is entered before its items are walked; that is what ends the recursion when a
        // message reaches itself. The key is the pair and not one message, since an old message
        // may be compared with several new ones.
        if (!done_.insert({&o, &n}).second) return;  // each pair once, recursive messages included
        if (o.order != n.order) {
            auto order = [](const Message &m) { return m.order == Order::host ? "host" : "network"; };
            add(n.where,
                "message " + quote_name(n.name) + " writes its arrays' counts, types and lengths in " + order(n) +
                    " order here and in " + order(o) + " order in " + quote_name(o.name) + " at " + place(o.where) +
                    ": neither side can walk the other's records",
                kBoth);
        }
        // Old items go first, and cover those kept, renumbered and removed; new_item() then
        // handles what neither index pairs, and reservations() the numbers left over. Each step
        // skips what another one reports, so a change to one of them has to be weighed against the
        // others.
        const Index old_index(o), new_index(n);
        for (const Item &oi : o.items) old_item(o, oi, n, old_index, new_index);
        for (const Item &ni : n.items) new_item(o, n, ni, old_index);
        reservations(o, n, new_index);
    }

    // An item of the old version: kept, renumbered or removed.
    void old_item(const Message &o, const Item &oi, const Message &n, const Index &old_index, const Index &new_index) {
        // The name is tried before the number, so that a field moved from type 1 to type 5 is
        // reported as renumbered and not as one field removed and another added.
        const Item *same_name = new_index.name(oi.name());
        if (same_name != nullptr && same_name->number() != oi.number()) {
            add(same_name->number_where(),
                qualified(n, same_name->name()) + " has type " + std::to_string(same_name->number()) +
                    " here and type " + std::to_string(oi.number()) + " as " + qualified(o, oi.name()) +
                    " at " + place(oi.number_where()) + ": each side looks for its value under another number",
                kBoth);
            // new_item() passes over items whose name the old version knows, so a renumbered field
            // that lands on a reserved number has to be reported from here.
            if (reserves(o, same_name->number())) new_item_on_reserved(o, n, *same_name);
            // Looks for a wholly new item on the number just left. A taker that the old version
            // knows by name is left out, as it is renumbered too and reported in its own turn: if
            // `a` and `b` swap types 1 and 2, there are two renumbering reports and no taker.
            const Item *taker = new_index.number(oi.number());
            if (taker != nullptr && old_index.name(taker->name()) == nullptr)
                add(taker->number_where(),
                    qualified(n, taker->name()) + " takes type " + std::to_string(oi.number()) +
                        ", which " + qualified(o, oi.name()) + " has at " + place(oi.number_where()) +
                        ": each side reads the other's value as its own",
                    kBoth);
            return;
        }
        const Item *ni = new_index.number(oi.number());
        if (ni == nullptr) {
            // A removed item whose number is reserved in the new version gives no change at all.
            if (!reserves(n, oi.number()))
                add(oi.where(),
                    qualified(o, oi.name()) + " (type " + std::to_string(oi.number()) + ") is gone from " +
                        quote_name(n.name) + " at " + place(n.where) + " and its number is not reserved there (" +
                        "'reserved " + std::to_string(oi.number()) +
                        ";'): a later field could take it and misread old records",
                    kOldWriters);
            return;
        }
        // Tells a rename from a renumbering. With old `a` = 1 and `b` = 2 and new `b` = 1, the
        // turn of `a` finds `b` on type 1; `b` has an old item of its own, so it must not pass for
        // `a` renamed.
        const Item *moved = old_index.name(ni->name());
        if (moved != nullptr && moved != &oi) return;  // the new item was renumbered: reported above
        // Settles that both items are of one sort before group() or field() is called on them
        // below.
        if (oi.is_group() != ni->is_group()) {
            add(ni->where(),
                qualified(n, ni->name()) + " (type " + std::to_string(ni->number()) + ") is " +
                    (ni->is_group() ? "a group" : "a field") + " here and " + qualified(o, oi.name()) + " at " +
                    place(oi.where()) + " is " + (oi.is_group() ? "a group" : "a field") +
                    ": the value's layout changed",
                kBoth);
            return;
        }
        // Here the number is the same and the new name is unknown to the old message, so this is a
        // true rename. The values are still compared afterwards, and one item may give both a
        // rename and a breaking change.
        if (oi.name() != ni->name()) renamed(o, oi.name(), oi.where(), n, ni->name(), ni->where());
        if (oi.is_group()) groups(o, oi.group(), n, ni->group());
        else fields(o, oi.field(), n, ni->field());
    }

    // Names do not travel, but the generated code and tlvdump's JSON use them.
    void renamed(const Message &o, const std::string &old_name, const Location &old_where, const Message &n,
                 const std::string &new_name, const Location &new_where) {
        add(new_where,
            qualified(n, new_name) + " is " + qualified(o, old_name) + " at " + place(old_where) +
                ": the names of the generated code and of tlvdump's JSON change",
            kNoRecords);
    }

    // An item only the new version has: added, or on a number the old one reserves.
    void new_item(const Message &o, const Message &n, const Item &ni, const Index &old_index) {
        // An item that shares its number or its name with an old one has been dealt with by
        // old_item(). The rest are additions, which are reported only on a reserved number.
        if (old_index.number(ni.number()) != nullptr || old_index.name(ni.name()) != nullptr) return;
        if (reserves(o, ni.number())) new_item_on_reserved(o, n, ni);
        // else an added field: old readers skip it
    }

    // The number must lie in a reserved range of `o`: the result of reservation() is dereferenced
    // unchecked, so callers test reserves() first.
    void new_item_on_reserved(const Message &o, const Message &n, const Item &ni) {
        add(ni.number_where(),
            qualified(n, ni.name()) + " takes type " + std::to_string(ni.number()) + ", which " +
                quote_name(o.name) + " reserves at " + place(reservation(o, ni.number())->where) +
                ": records of the retired field would be read as its value",
            kOldWriters);
    }

    // Numbers the old version reserves stay reserved.
    void reservations(const Message &o, const Message &n, const Index &new_index) {
        for (const Reserved &r : o.reserved) {
            // The counter is wider than 16 bits, so it can step past 0xffff and end the loop
            // instead of wrapping to 0.
            for (uint64_t v = r.low; v <= r.high && v <= 0xffff; ++v) {
                // A number that a new item uses is skipped because new_item_on_reserved() reports
                // it. If the old version reserves 10 to 20 and the new one 10 to 12, with no item
                // on 13, the report names 13 and the rest of the range is left.
                if (reserves(n, v) || new_index.number(v) != nullptr) continue;
                add(n.where,
                    "message " + quote_name(n.name) + " no longer reserves type " + std::to_string(v) +
                        " (reserved at " + place(r.where) +
                        "): a later field could take it and misread records of the retired field",
                    kOldWriters);
                break;  // one report per range
            }
        }
    }

    void fields(const Message &o, const Field &of, const Message &n, const Field &nf) {
        Verdict v;
        // Counts and values are judged independently into one verdict, so a field that changes in
        // both ways is reported once with both reasons.
        compare_counts(of, nf, v);
        compare_values(o, of, n, nf, v);
        if (v.sides.any())
            add(nf.where, qualified(n, nf.name) + " (type " + std::to_string(nf.number) + ") is " + field_text(nf) +
                              " here and " + field_text(of) + " as " + qualified(o, of.name) + " at " +
                              place(of.where) + ": " + v.text(),
                v.sides);
        // The nested messages are paired through the two fields and not by name, so a nested
        // message type that was renamed is still compared by its contents. The walk goes on even
        // when this field's own count has changed.
        if (!of.user && !nf.user && of.type.message != nullptr && nf.type.message != nullptr)
            messages(*of.type.message, *nf.type.message);
    }

    // A group travels as one value: its members' bytes back to back.
    void groups(const Message &o, const Group &og, const Message &n, const Group &ng) {
        // Byte order is settled for the group as a whole and then applied to each scalar member.
        const bool old_net = group_in_network_order(o, og), new_net = group_in_network_order(n, ng);
        // Members have no type numbers, so they are paired by position. Only the shared leading
        // part can be compared; a difference in number is handled after the loop.
        const size_t common = std::min(og.members.size(), ng.members.size());
        for (size_t i = 0; i < common; ++i) {
            const Field &of = og.members[i], &nf = ng.members[i];
            Verdict v;
            if (of.type.kind != nf.type.kind)
                v.add(kBoth, "the value's type changed");
            else if (nf.type.kind == TypeRef::Kind::bytes && of.type.size != nf.type.size)
                v.add(kBoth, "strict readers refuse a group of the other length, lenient readers read the "
                             "members after it from other bytes");
            else if (nf.type.kind == TypeRef::Kind::scalar)
                compare_scalars(of.type.scalar, old_net, nf.type.scalar, new_net, v);
            if (!v.sides.any()) {
                // The bytes are the same and only the name differs: a rename, reported under the
                // path of group and member, after which the loop goes on.
                if (of.name != nf.name)
                    renamed(o, og.name + "." + of.name, of.where, n, ng.name + "." + nf.name, nf.where);
                continue;
            }
            add(nf.where, "member " + qualified(n, ng.name + "." + nf.name) + " is " + type_name(nf.type) +
                              " here and " + type_name(of.type) + " as " + qualified(o, og.name + "." + of.name) +
                              " at " + place(of.where) + ": " + v.text(),
                v.sides);
            return;  // the members after it are laid out anew: one report
        }
        // Reached only when all shared members agree. Going from three members to four breaks both
        // sides, since either one receives a group of a length it does not expect.
        if (og.members.size() != ng.members.size())
            add(ng.where, "group " + qualified(n, ng.name) + " has " + std::to_string(ng.members.size()) +
                              " members here and " + std::to_string(og.members.size()) + " as " +
                              qualified(o, og.name) + " at " + place(og.where) +
                              ": strict readers refuse a group of the other length, lenient readers skip the "
                              "members they do not know and leave the missing ones unset",
                kBoth);
    }

    std::vector<Change> changes_;
    // Pairs already entered, known by address: both schemas must stay alive and in place during
    // the run.
    std::set<std::pair<const Message *, const Message *>> done_;
};

}  // namespace

std::vector<Change> compare_versions(const Schema &old_schema, const Schema &new_schema) {
    return Comparer().run(old_schema, new_schema);
}

}  // namespace tlv::schema
