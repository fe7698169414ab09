// SPDX-License-Identifier: MIT
// plan_file: the plan of every message of a file and of the messages of
// other files that they hold, each computed once.
#include <algorithm>
#include <cctype>
#include <set>

#include "../schema/layout.hpp"
#include "../schema/wire.hpp"
#include "generate.hpp"
#include "plan.hpp"

namespace tlv::tlvc {

namespace {

// Up to this many entries, a message's store step is specialised per mode.
constexpr size_t kSpecialisedEntries = 64;
// Beyond this many items a message is large: its plain values go through
// the table-driven core.
constexpr size_t kLarge = 64;
constexpr uint64_t kMaxValue = schema::kMaxValueLength;  // the longest value a TLV carries

// A variable array also counts as 1 here; the only caller asks for messages whose encoded size is
// fixed.
uint64_t repeats(const Entry &e) { return e.repeat == schema::Repeat::fixed ? e.field->capacity : 1; }

// The table-driven entries and the index of them by type.
void table_facts(MessagePlan &p) {
    size_t count = 0;
    unsigned largest = 0;
    for (Entry &e : p.entries) {
        const std::optional<uint64_t> v = value_bytes(e);
        // An entry goes by the table only if it is plain, occurs once and has a known value length
        // that fits a TLV, in a message of more than 64 items: with 64 items no entry does, with
        // 65 they may. A group is one item here, although its members have entries of their own.
        e.by_table = e.kind == EntryKind::plain && e.repeat == schema::Repeat::one && v && *v <= kMaxValue &&
                     p.message->items.size() > kLarge;
        // Skipped entries must not reach `count` or `largest`, since both size an index that
        // covers table-driven entries alone.
        if (!e.by_table) continue;
        ++count;
        if (e.type > largest) largest = e.type;
    }
    p.table_driven = count > 0;
    if (!p.table_driven) return;
    // Direct indexing needs a slot for type 0 up to the largest type. With 10 entries the limit is
    // 104 slots: a largest type of 103 still indexes directly, while 104 would need 105 slots, so
    // the index gets 10 places, one per entry.
    p.by_type_direct = largest + 1 <= 4 * count + 64;  // at most a few unused slots per entry
    p.by_type_length = p.by_type_direct ? largest + 1 : count;
}

std::string upper_of(const std::string &s) {
    std::string u;
    // toupper is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast.
    for (char c : s) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// A continuation line of a long parameter list.
const char kBreak[] = ",\n        ";

// Fills in each C function's return type, name and parameter list. It reads struct_name, names and
// specialised, so message_plan() must set those before calling it.
void functions(MessagePlan &p) {
    const Message &m = *p.message;
    const std::string st = p.struct_name;
    const schema::MessageNames &n = p.names;
    p.size_level = {"int64_t", internal_name(m, "size_level"), "const " + st + " *s, int level, int *refused"};
    p.encode_level = {"int32_t", internal_name(m, "encode_level"),
                      "const " + st + " *s, tlvc_out *o, int level, int *refused"};
    p.nest = {"int32_t", internal_name(m, "nest"),
              "tlvc_out *o, uint16_t type, const " + st + " *s, int level, int *refused"};
    p.grows_level = {"int", internal_name(m, "grows_level"), "const " + st + " *s, int level"};
    p.size_pass_level = {"int32_t", internal_name(m, "size_pass_level"),
                         std::string("const uint8_t *array, tlvc_limit limit, int level") + kBreak +
                             "tlvc_decode_call *call, int32_t *size"};
    p.decode_level = {"int32_t", internal_name(m, "decode_level"),
                      std::string("void **p, const uint8_t *array, tlvc_limit limit, int level") + kBreak +
                          "tlvc_decode_call *call, int64_t capacity, int32_t *size, int zero_fill" + kBreak +
                          "int32_t *counts"};
    p.counts_level = {"void", internal_name(m, "counts_level"),
                      st + " *s, const uint8_t *array, tlvc_limit limit, int level"};

    p.encoded_size = {"int32_t", n.encoded_size, "const " + st + " *s"};
    p.encode = {"int32_t", n.encode, "const " + st + " *s, void *buf, int32_t buf_len, int32_t *used_len"};
    p.encode_alloc = {"int32_t", n.encode_alloc,
                      "const " + st + " *s, void **buf, int32_t *buf_len, int32_t *used_len"};
    p.decoded_size = {"int32_t", n.decoded_size, "int32_t *size, const void *array, int32_t alloc"};
    p.decode = {"int32_t", n.decode,
                st + " *s, int32_t capacity, const void *array, int32_t alloc, uint32_t flags" + kBreak +
                    "int32_t *counts"};
    p.decode_alloc = {"int32_t", n.decode_alloc,
                      st + " **s, int32_t *size, const void *array, int32_t alloc, uint32_t flags" + kBreak +
                          "int32_t *counts"};
    p.decode_alloc_bounded = {"int32_t", n.decode_alloc_bounded,
                              st + " **s, int32_t *size, const void *array, int32_t alloc" + kBreak +
                                  "uint32_t flags, int32_t *counts, int32_t max_size"};
    p.decode_report = {"int32_t", n.decode_report,
                       st + " *s, int32_t capacity, const void *array, int32_t alloc" + kBreak +
                           "uint32_t flags, int32_t *counts, tlvu_decode_report *report"};
    p.decode_alloc_report = {"int32_t", n.decode_alloc_report,
                             st + " **s, int32_t *size, const void *array, int32_t alloc" + kBreak +
                                 "uint32_t flags, int32_t *counts, int32_t max_size, tlvu_decode_report *report"};
    p.fill_counts = {"void", n.fill_counts, "void *s, const void *array, int32_t alloc"};

    // The store step is declared inline for messages of up to 64 entries and is a plain static
    // function from 65 on; `strict` is a parameter in both cases.
    p.store = {p.specialised ? "static inline int32_t" : "static int32_t", n.store,
               st + " *s, tlvc_walk *w, int32_t n, int level" + kBreak +
                   "tlvc_decode_call *call, int32_t *got, uint32_t *seen, int32_t *counts, const int strict"};
    p.write = {"static uint8_t *", n.write, "const " + st + " *s, uint8_t *at"};
    p.decode_into = {"static int32_t", n.decode_into,
                     st + " *s, int32_t capacity, const void *array, int32_t alloc" + kBreak +
                         "uint32_t flags, int32_t *counts, tlvc_trail *trail"};
    p.decode_owned = {"static int32_t", n.decode_owned,
                      st + " **s, int32_t *size, const void *array, int32_t alloc" + kBreak +
                          "uint32_t flags, int32_t *counts, int32_t max_size, tlvc_trail *trail"};
}

// Computes what the message alone and its layout can tell. The facts that depend on the plans of
// held messages (direct, counts, depth) wait for Settler, which needs those plans to exist.
std::unique_ptr<MessagePlan> message_plan(const Message &m, schema::Layouts &layouts) {
    auto p = std::make_unique<MessagePlan>();
    p->message = &m;
    p->entries = plan(m);
    p->c_name = m.c_name();
    p->upper = upper_of(p->c_name);
    p->struct_name = struct_name(m);
    p->names = schema::message_names(m);
    p->table_name = p->names.table;
    p->by_type_name = p->names.by_type;
    p->step_names = internal_name(m, "names");
    p->encoded = schema::encoded_size(m);
    if (p->encoded.fixed()) p->fixed_size = p->encoded.least;
    p->network = m.order != schema::Order::host;
    p->grows = schema::has_variable_part(m);
    p->specialised = p->entries.size() <= kSpecialisedEntries;
    p->trailing_alignment = layouts.trailing_alignment(m);
    for (Entry &e : p->entries) {
        // These pointers lead into p->entries, so that container must not be replaced or resized
        // afterwards.
        if (e.kind != EntryKind::group_member) p->item_entries.push_back(&e);
        // Numbers the array entries consecutively in entry order; array_entries ends as their
        // count.
        if (e.array()) e.array_slot = p->array_entries++;
        if (e.array()) e.names = schema::array_names(m, *e.field);
        e.count_padded = e.repeat == schema::Repeat::fixed && layouts.count_padded(m, *e.field);
        // Counts the TLVs of a fixed-size message: two single fields and a fixed array of 4 add 2
        // + 4 = 6. A group adds one, through its head, because its members travel in one TLV.
        if (p->fixed_size && e.kind != EntryKind::group_member) p->fixed_elements += repeats(e);
    }
    table_facts(*p);
    functions(*p);
    return p;
}

// The facts that come from the messages a message holds, once all are
// planned.  Holding by value (one, or a fixed array) makes no cycle: the
// checker refuses one.
class Settler {
public:
    explicit Settler(FilePlan &fp) : fp_(fp) {}

    void settle(MessagePlan &p) {
        // Marking the plan before working on it makes each plan settle once, however many messages
        // hold it.
        if (!settled_.insert(&p).second) return;
        // Starts true and is cleared by the first entry whose value length is unknown or above
        // kMaxValue.
        p.direct = true;
        for (const Entry &e : p.entries) {
            if (e.kind == EntryKind::group_member) continue;
            std::optional<uint64_t> v = value_bytes(e);
            if (e.kind == EntryKind::nested) {
                // at() relies on reach() having planned every nested message before settling
                // starts.
                MessagePlan &held = *fp_.plans.at(e.message());
                // An imported message's writer is in its own file's source.
                v = e.repeat == schema::Repeat::variable || held.message->file != p.message->file
                        ? std::nullopt
                        : held.fixed_size;
                if (e.repeat != schema::Repeat::one) p.counts = true;
                if (!e.trailing()) {  // held by value
                    // The held plan must be settled first, because its counts and depth are read
                    // just below. Trailing entries skip this, so a message that holds itself in
                    // that way does not recurse.
                    settle(held);
                    p.counts = p.counts || held.counts;
                    // Keeps the longest chain of messages held by value: if A holds B and B holds
                    // C, with C at 0, then B gets 1 and A gets 2.
                    if (1 + held.depth > p.depth) p.depth = 1 + held.depth;
                }
            } else if (e.array()) {
                p.counts = true;
            }
            if (!v || *v > kMaxValue) p.direct = false;
        }
    }

private:
    FilePlan &fp_;
    std::set<const MessagePlan *> settled_;
};

// Plans `m` and every message it reaches.
void reach(FilePlan &fp, const Message &m, schema::Layouts &layouts) {
    if (fp.plans.count(&m) != 0) return;
    // Stored before the nested messages are visited, so a message that reaches itself finds its
    // plan and the recursion ends.
    fp.plans.emplace(&m, message_plan(m, layouts));
    // The recursion adds to fp.plans during this loop; the entries stay in place because each plan
    // is a separate allocation behind a unique_ptr.
    for (const Entry &e : fp.plans.at(&m)->entries)
        if (e.kind == EntryKind::nested) reach(fp, *e.message(), layouts);
}

}  // namespace

FilePlan plan_file(const schema::SchemaFile &file) {
    FilePlan fp;
    fp.file = &file;
    schema::Layouts layouts;
    for (const Message *m : declaration_order(file)) {
        reach(fp, *m, layouts);
        fp.messages.push_back(&fp.of(*m));
    }
    Settler settler(fp);
    // Any order works, since settle() first settles what a message holds by value. Imported plans
    // are settled here too.
    for (auto &planned : fp.plans) settler.settle(*planned.second);
    for (const MessagePlan *p : fp.messages)
        for (const Entry &e : p->entries) {
            if (e.kind != EntryKind::nested) continue;
            const MessagePlan *held = &fp.of(*e.message());
            // Lists each imported message that this file's messages hold directly, once, in the
            // order first met. One reached only through another imported message has a plan but is
            // not listed.
            if (held->message->file != &file && std::find(fp.imported.begin(), fp.imported.end(), held) == fp.imported.end())
                fp.imported.push_back(held);
        }
    // The pointers in messages and imported stay valid when fp is moved out, as the plans
    // themselves do not move.
    return fp;
}

}  // namespace tlv::tlvc
