// SPDX-License-Identifier: MIT
// The encoded size of a structure under a table: the byte size of the TLV
// array that encoding it produces.  Also the one place that reports entries
// whose flags combine badly.
#include "engine.hpp"

namespace tlv::engine {

namespace {

// Walks a template table in entry order and adds up, in 64-bit arithmetic, what each entry
// contributes to the encoding. The kind of an entry picks the measure: arrays are summed element
// by element where sizes can differ, nested structures recurse into the table walk one level
// deeper, and a group is counted once at its head. A result of -1 means refusal and passes up
// unchanged through every level. The exported call at the end starts the nesting and narrows the
// total to 32 bits.
constexpr const char *kSizeName = "tlvu_template_table_size";

bool has_invalid_flags(const tlvu_template_entry &e) {
    return tlv_entry_has_bad_group_flags(&e) != 0;
}

// Without a length_fn the value contributes 0 bytes. The source is the element inside an array,
// but the whole structure for an entry outside one.
int64_t userdef_size(const tlvu_template_entry &e, void *source) {
    return e.length_fn != nullptr ? element_size(e.length_fn(source)) : 0;
}

// -1 when an address inside the nested structure does not fit, it nests
// too deep or holds a tree.
int64_t nested_size(const tlvu_template_entry &e, void *source, Nesting nesting, bool present,
                    const char *who) {
    const int64_t inner =
        tlvu_template_table_size(e.sub_table, source, nesting.below(), present, who);
    if (inner < 0) return -1;
    return element_size(inner);
}

}  // namespace

// Looks for a variable array that holds at least one element, in this table or through structures
// nested in place. Excess depth or an address that does not fit counts as no growth here; sizing
// the same element afterwards returns the -1.
bool grows(const tlvu_template_table *table, void *structure, Nesting nesting) {
    if (table == nullptr || nesting.too_deep()) return false;
    const tlvu_template_entry *e = entries(table);
    for (int32_t i = 0; !is_terminator(e[i]); ++i) {
        const Kind kind = kind_of(e[i]);
        if (kind == Kind::array && tlv_entry_is_var_array(&e[i]) &&
            encoded_element_count(e[i], structure) > 0)
            return true;
        if (kind == Kind::nested) {
            const Address field = field_address(structure, e[i].offset);
            if (field.ok && grows(e[i].sub_table, field.at, nesting.below())) return true;
        }
    }
    return false;
}

int64_t tlvu_table_array_size(tlvu_template_table *table, void *structure, int32_t index,
                              Nesting nesting, bool present, const char *who) {
    const tlvu_template_entry &e = entries(table)[index];
    if (kind_of(e) != Kind::array) {
        tlvu_assert(0);
        return 0;
    }
    const int32_t count = encoded_element_count(e, structure, present);
    // Only a counted array gives a negative count, when its stored count is below 0 or above the
    // fixed capacity; other negative counts have become 0.
    if (count < 0) {
        nesting.refuse_count(who != nullptr ? who : kSizeName, e, index, structure);
        return -1;
    }
    const ElementKind kind = element_kind_of(e);
    // Equal-sized elements need no visit to the structure. Strings of a present structure are
    // measured one by one, otherwise each takes its full elem_sz.
    if (kind == ElementKind::plain && !(has(e, TLVU_EF_STRING) && present))
        return int64_t{count} * element_size(e.elem_sz);

    const bool trailing = trailing_elements(e);
    int64_t sum = 0;
    for (int32_t k = 0; k < count; ++k) {
        const Address source = field_address(structure, e.offset, k, e.elem_sz);
        if (!source.ok) return -1;
        // The last element is exempt: with a count of 3, k = 0 and 1 are tested and k = 2 may
        // grow.
        if (trailing && k + 1 < count && grows(e.sub_table, source.at, nesting.below())) {
            nesting.refuse_tree(who != nullptr ? who : kSizeName, e, index, k);
            return -1;
        }
        int64_t add;
        if (kind == ElementKind::userdef)
            add = userdef_size(e, source.at);
        else if (kind == ElementKind::nested)
            add = nested_size(e, source.at, nesting, present, who);
        else
            add = element_size(string_length(e, source.at));
        if (add < 0) return -1;
        sum += add;
    }
    return sum;
}

int64_t tlvu_template_table_size(tlvu_template_table *table, void *structure, Nesting nesting,
                                 bool present, const char *who) {
    if (table == nullptr) return 0;
    if (nesting.too_deep()) {
        nesting.refuse(kSizeName);
        return -1;
    }
    tlvu_template_entry *e = entries(table);
    // A table with no entries therefore gives 4, while a null table gives 0.
    int64_t size = 4;
    for (int32_t i = 0; !is_terminator(e[i]); ++i) {
        if (has_invalid_flags(e[i])) {
            tlvu_error_print("TLV_PRINT: entry [%d] has invalid flags[0x%x]\n", static_cast<int>(i),
                             static_cast<unsigned>(e[i].flags));
            tlvu_assert(0);
        }
        int64_t add = 0;
        switch (kind_of(e[i])) {
        case Kind::array:
            add = tlvu_table_array_size(table, structure, i, nesting, present, who);
            break;
        case Kind::userdef:
            add = userdef_size(e[i], structure);
            break;
        case Kind::nested: {
            const Address field = field_address(structure, e[i].offset);
            add = field.ok ? nested_size(e[i], field.at, nesting, present, who) : -1;
            break;
        }
        // The head's length already includes the members: elem_sz 4 and 2 make one group of 6.
        case Kind::group_member:
            break;
        case Kind::group_head:
            // This call stores the computed length in the head's group_len when that is still -1,
            // so sizing can write to the table.
            add = element_size(tlvu_table_get_group_len(table, i));
            break;
        case Kind::plain: {
            const Address field = field_address(structure, e[i].offset);
            add = field.ok ? element_size(plain_length(e[i], field.at, present)) : -1;
            break;
        }
        }
        if (add < 0) return -1;  // an element address that does not fit, or too deep
        size += add;
        if (kind_of(e[i]) == Kind::nested)
            tlvu_debug_print("%s: field entry[%d] length [%d]\n", kSizeName, static_cast<int>(i),
                             static_cast<int>(size));
    }
    return size;
}

}  // namespace tlv::engine

// Returns -1 for a refusal or a total above INT32_MAX. With a null structure, counted arrays are
// sized at full capacity.
extern "C" int32_t tlvu_table_size(tlvu_template_table *table, void *structure) {
    bool refused;
    const int64_t size = tlv::engine::tlvu_template_table_size(
        table, structure, tlv::engine::Nesting::top(&refused), structure != nullptr);
    return size < 0 || size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}
