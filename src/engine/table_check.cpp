// SPDX-License-Identifier: MIT
// The check of an application's template table: the rules between a
// table's words that the engine relies on to stay inside the structure it
// is given, applied to the table and to every sub-table it reaches.  The
// check only reads the tables and keeps its bookkeeping on the stack.
#include <tlv/template.h>

#include <cstdint>

#include "engine.hpp"

namespace tlv::engine {

namespace {

constexpr const char *kCheckName = "tlvu_table_check";

using Entry = tlvu_template_entry;
using Table = tlvu_template_table;

const Entry *entries_of(const Table *table) {
    return reinterpret_cast<const Entry *>(reinterpret_cast<const char *>(table) +
                                           sizeof(Table));
}

bool is_array(const Entry &e) { return tlv_entry_is_array(&e) != 0; }
bool is_fixed_array(const Entry &e) { return tlv_entry_is_fixed_array(&e) != 0; }
bool is_var_array(const Entry &e) { return tlv_entry_is_var_array(&e) != 0; }
bool is_grouped(const Entry &e) { return tlv_entry_is_grouped(&e) != 0; }
bool is_head(const Entry &e) { return tlv_entry_is_group_head(&e) != 0; }
bool is_member(const Entry &e) { return tlv_entry_is_group_member(&e) != 0; }

// Entry i continues the group of the entry before it: same type, both
// grouped, i not a head of its own.
bool continues_group(const Entry *e, int32_t i) {
    return i > 0 && is_member(e[i]) && has(e[i - 1], TLVU_EF_GROUP) && e[i - 1].type == e[i].type;
}

// Elements of an array entry that the engine stores as nested structures.
bool nested_elements(const Entry &e) { return tlv_entry_has_nested_elements(&e) != 0; }

// A nested structure stored in place (not an array, not user-defined).
bool nested_field(const Entry &e) { return tlv_entry_is_nested(&e) != 0; }

// The bytes of the structure that an entry's fixed part covers, [begin,
// end); empty for a user-defined value outside an array and for a variable
// array (whose elements lie in the growth).
struct Extent {
    int64_t begin;
    int64_t end;
    bool empty() const { return end <= begin; }
};

Extent extent_of(const Entry &e) {
    const int64_t at = e.offset;
    if (is_fixed_array(e)) return {at, at + int64_t{e.array_size}};
    if (is_var_array(e)) return {at, at};
    if (has(e, TLVU_EF_USERDEF)) return {0, 0};
    if (nested_field(e)) {
        const int64_t inner = e.sub_table->struct_size;
        return {at, at + (inner > e.elem_sz ? inner : int64_t{e.elem_sz})};
    }
    return {at, at + int64_t{e.elem_sz}};
}

// A table that reaches itself again is checked once; the check walks a path
// of sub-tables from the table passed in, at most TLVU_MAX_NESTING deep.
constexpr int32_t kMaxPath = TLVU_MAX_NESTING + 1;
// Tables whose check is complete; beyond this many, a table reached again
// is checked again (the result is the same, only slower).
constexpr int32_t kRemembered = 128;

struct Checked {
    const Table *table;
    bool ok;
    bool variable;  // the structure has a variable part
};

// The state of one check: the path of entry indexes from the table passed
// in, the tables on it, and the tables already checked.
struct Check {
    const Table *path_tables[kMaxPath];
    int32_t path_entries[kMaxPath];
    int32_t depth = 0;  // tables on the path; entries of the last one are looked at
    Checked done[kRemembered];
    int32_t n_done = 0;
    int32_t bad_entry = -1;
};

// Where in the tables the breach lies, as the message prints it: "table"
// for the header of the table passed in, "sub-table of entry [3][0]" for
// the header of a sub-table, "entry [3][0][2]" for an entry.
class Where {
public:
    Where(const Check &c, int32_t entry) {
        const bool header = entry < 0;
        if (header && c.depth == 1) {
            put("table");
            return;
        }
        put(header ? "sub-table of entry " : "entry ");
        for (int32_t level = 0; level + 1 < c.depth; ++level) index(c.path_entries[level]);
        if (!header) index(entry);
    }
    const char *text() const { return text_; }

private:
    void put(const char *s) {
        while (*s != '\0' && used_ + 1 < sizeof text_) text_[used_++] = *s++;
        text_[used_] = '\0';
    }
    void index(int32_t i) {
        char digits[12];
        int32_t n = 0;
        uint32_t v = static_cast<uint32_t>(i);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        char bracketed[16];
        int32_t k = 0;
        bracketed[k++] = '[';
        while (n > 0) bracketed[k++] = digits[--n];
        bracketed[k++] = ']';
        bracketed[k] = '\0';
        put(bracketed);
    }

    char text_[32 + 13 * kMaxPath] = {};
    size_t used_ = 0;
};

// Notes where the check failed; the message has been printed.
bool fail(Check &c, int32_t entry, int32_t /* printed */) {
    c.bad_entry = c.depth == 1 ? entry : c.path_entries[0];
    return false;
}

// Prints one line naming the place and the rule (a format and at least one
// value) and fails the check.
#define TLV_BREACH(c, entry, rule, ...)                                                      \
    fail((c), (entry),                                                                     \
         tlvu_error_print("%s: %s: " rule "\n", kCheckName, Where((c), (entry)).text(),     \
                          __VA_ARGS__))

bool on_path(const Check &c, const Table *t) {
    for (int32_t i = 0; i < c.depth; ++i)
        if (c.path_tables[i] == t) return true;
    return false;
}

const Checked *remembered(const Check &c, const Table *t) {
    for (int32_t i = 0; i < c.n_done; ++i)
        if (c.done[i].table == t) return &c.done[i];
    return nullptr;
}

// The variable arrays of a table itself, not of its sub-tables: what is
// known of a table whose check is still in progress further up the path.
bool has_own_var_array(const Table *t) {
    const Entry *e = entries_of(t);
    for (int32_t i = 0; !is_terminator(e[i]); ++i)
        if (is_var_array(e[i])) return true;
    return false;
}

bool check_table(Check &c, const Table *table, bool *variable);

// Checks (or recalls) the sub-table of an entry.  `variable` tells whether
// the sub-table's structure has a variable part.
bool check_sub_table(Check &c, int32_t index, const Table *sub, bool *variable) {
    if (on_path(c, sub)) {  // a recursive structure: checked where it started
        *variable = has_own_var_array(sub);
        return true;
    }
    if (const Checked *known = remembered(c, sub)) {
        *variable = known->variable;
        return known->ok;
    }
    if (c.depth >= kMaxPath)
        return TLV_BREACH(c, index, "sub-tables nested deeper than %d levels", TLVU_MAX_NESTING);
    c.path_entries[c.depth - 1] = index;
    const bool ok = check_table(c, sub, variable);
    if (c.n_done < kRemembered) c.done[c.n_done++] = Checked{sub, ok, *variable};
    return ok;
}

// The rules of one entry on its own.
bool check_entry_words(Check &c, const Table *table, int32_t i) {
    const Entry &e = entries_of(table)[i];
    if (e.elem_sz < -1) return TLV_BREACH(c, i, "elem_sz %d below -1", e.elem_sz);
    if (is_array(e) && e.elem_sz <= 0)
        return TLV_BREACH(c, i, "array entry with elem_sz %d, not above 0", e.elem_sz);
    if (tlv_entry_has_bad_group_flags(&e))
        return TLV_BREACH(c, i,
                          "group flags with an array flag, TLVU_EF_USERDEF or a sub_table "
                          "(flags 0x%x)",
                          static_cast<unsigned>(e.flags));
    if (is_fixed_array(e) && e.array_size < 0)
        return TLV_BREACH(c, i, "array_size %d below 0", e.array_size);
    if (has(e, TLVU_EF_STRING) &&
        (has(e, TLVU_EF_ENDIAN) || is_grouped(e) || has(e, TLVU_EF_USERDEF) ||
         e.sub_table != nullptr))
        return TLV_BREACH(c, i,
                          "TLVU_EF_STRING with TLVU_EF_ENDIAN, group flags, TLVU_EF_USERDEF "
                          "or a sub_table (flags 0x%x)",
                          static_cast<unsigned>(e.flags));
    if (has(e, TLVU_EF_STRING) && e.elem_sz < 1)
        return TLV_BREACH(c, i, "string field of elem_sz %d, not above 0", e.elem_sz);
    if (has(e, TLVU_EF_COUNTED) && (!is_fixed_array(e) || has(e, TLVU_EF_VAR_ARRAY)))
        return TLV_BREACH(c, i,
                          "TLVU_EF_COUNTED without TLVU_EF_ARRAY or with TLVU_EF_VAR_ARRAY "
                          "(flags 0x%x)",
                          static_cast<unsigned>(e.flags));
    if (has(e, TLVU_EF_COUNTED) && (e.offset < 4 || e.offset % 4 != 0))
        return TLV_BREACH(c, i,
                          "TLVU_EF_COUNTED array at offset %d: no aligned int32_t count before "
                          "it in the structure",
                          e.offset);

    const Extent x = extent_of(e);
    if (x.begin < 0 || (is_var_array(e) ? x.begin > table->struct_size
                                        : !x.empty() && x.end > table->struct_size))
        return TLV_BREACH(c, i, "field at offset %d does not lie inside struct_size %d",
                          e.offset, table->struct_size);
    return true;
}

// A group member follows its head or another member directly; a group's
// type is its own; a head caches either nothing (-1) or its members' total.
bool check_entry_group(Check &c, const Table *table, int32_t i) {
    const Entry *e = entries_of(table);
    if (is_member(e[i]) && !continues_group(e, i))
        return TLV_BREACH(c, i, "%s", "group member that does not follow its head");
    if (continues_group(e, i)) return true;
    for (int32_t j = 0; j < i; ++j)
        if (e[j].type == e[i].type && !continues_group(e, j))
            return TLV_BREACH(c, i, "type %u already used by entry %d",
                              static_cast<unsigned>(e[i].type), j);
    if (is_head(e[i])) {
        int64_t total = 0;
        for (int32_t k = i; !is_terminator(e[k]) && (k == i || continues_group(e, k)); ++k)
            total += e[k].elem_sz;
        // Classic calls store the total while other threads may check.
        const int32_t cached = load_word(e[i].group_len);
        if (cached != -1 && cached != total)
            return TLV_BREACH(c, i, "group_len %d is neither -1 nor the members' total %d",
                              cached, static_cast<int32_t>(total));
    }
    return true;
}

// The end of the fixed fields other than `self`: the variable part must
// start after all of them.
int64_t end_of_others(const Table *table, int32_t self) {
    const Entry *e = entries_of(table);
    int64_t end = 0;
    for (int32_t j = 0; !is_terminator(e[j]); ++j) {
        if (j == self) continue;
        const Extent x = extent_of(e[j]);
        if (!x.empty() && x.end > end) end = x.end;
    }
    return end;
}

// The variable part of a structure: variable-array elements, or the growth
// of a nested structure, stored after the last field.
struct VariablePart {
    int32_t entry = -1;
};

bool check_entry_nesting(Check &c, const Table *table, int32_t i, VariablePart *part) {
    const Entry &e = entries_of(table)[i];
    bool sub_variable = false;
    if (e.sub_table != nullptr && !check_sub_table(c, i, e.sub_table, &sub_variable))
        return false;
    if (nested_elements(e)) {
        if (e.sub_table->struct_size > e.elem_sz)
            return TLV_BREACH(c, i, "nested elements of %d bytes in a stride of %d",
                              e.sub_table->struct_size, e.elem_sz);
        if (is_fixed_array(e) && sub_variable)
            return TLV_BREACH(c, i, "%s", "nested elements of a fixed array with a variable part");
    }
    const bool variable = is_var_array(e) || (nested_field(e) && sub_variable);
    if (!variable) return true;
    if (part->entry >= 0)
        return TLV_BREACH(c, i, "a second variable part (the first is entry %d)", part->entry);
    part->entry = i;
    if (end_of_others(table, i) > e.offset)
        return TLV_BREACH(c, i, "%s", "variable part that is not the last field");
    return true;
}

bool check_table(Check &c, const Table *table, bool *variable) {
    c.path_tables[c.depth++] = table;
    *variable = false;
    bool ok = true;
    if (table->struct_size < 0) {
        ok = TLV_BREACH(c, -1, "struct_size %d below 0", table->struct_size);
    } else {
        VariablePart part;
        const Entry *e = entries_of(table);
        for (int32_t i = 0; ok && !is_terminator(e[i]); ++i)
            ok = check_entry_words(c, table, i) && check_entry_group(c, table, i) &&
                 check_entry_nesting(c, table, i, &part);
        *variable = part.entry >= 0;
    }
    --c.depth;
    return ok;
}

}  // namespace

}  // namespace tlv::engine

extern "C" int32_t tlvu_table_check(const tlvu_template_table *table, int32_t *bad_entry) {
    using namespace tlv::engine;
    if (bad_entry != nullptr) *bad_entry = -1;
    if (table == nullptr) {
        tlvu_error_print("%s: table: NULL table\n", kCheckName);
        return TLV_RC_BAD_PARAM;
    }
    Check c;
    bool variable;
    if (check_table(c, table, &variable)) return TLV_RC_OK;
    if (bad_entry != nullptr) *bad_entry = c.bad_entry;
    return TLV_RC_BAD_PARAM;
}
