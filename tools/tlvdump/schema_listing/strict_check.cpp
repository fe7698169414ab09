// SPDX-License-Identifier: MIT
#include "schema_listing/strict_check.hpp"

#include <tlv/template.h>
#include <tlv/tlv.h>

#include <cstdint>
#include <cstring>

#include "array/validate.hpp"
#include "array/walk.hpp"
#include "checker.hpp"
#include "schema_listing/record_decoder.hpp"
#include "schema_listing/record_schema.hpp"

namespace tlvdump {

using tlv::schema::Field;
using tlv::schema::Item;
using tlv::schema::Message;
using tlv::schema::Repeat;
using tlv::schema::TypeRef;

std::string Refusal::line() const {
    return field + ": " + reason + " at offset " + std::to_string(offset);
}

namespace {

std::string differs(uint32_t length, uint64_t expected) {
    return "length " + std::to_string(length) + " differs from " + std::to_string(expected);
}

class Checker {
public:
    Checker(const Message &top, Refusal *refusal) : top_(top), refusal_(refusal) {}

    // One level: `array` lies at `base` in the top-level array; `grows`
    // tells whether the message's variable part received elements.
    [[nodiscard]] bool message(const uint8_t *array, const Format &f, const Message &m, size_t base, int depth,
                               bool *grows) {
        std::vector<uint64_t> received(m.items.size(), 0);
        bool last_grew = false;       // the last field, a message, had elements in its variable part
        size_t tree_item = SIZE_MAX;  // the variable array whose last element so far had elements of its own
        Refusal tree;                 // and where that element was
        bool ok = true;
        walk(array, f, [&](const Element &e) {
            size_t i = 0;
            while (i < m.items.size() && m.items[i].number() != e.type) ++i;
            if (i == m.items.size()) return true;
            const Item &item = m.items[i];
            const uint64_t position = received[i]++;
            const bool repeated = !item.is_group() && item.field().repeat != Repeat::one;
            path_.push_back(Step{&item.name(), position, repeated, e.index});
            const size_t offset = base + e.offset;
            if (i == tree_item) {
                *refusal_ = tree;
                return ok = false;
            }
            bool element_grew = false;
            std::string reason;
            if (!repeated && position > 0) reason = "given twice";
            else if (repeated && item.field().repeat == Repeat::fixed && position >= item.field().capacity)
                reason = "more than the " + std::to_string(item.field().capacity) + " elements it holds";
            else if (item.is_group() && e.length != tlv::schema::group_bytes(item.group())) reason = differs(e.length, tlv::schema::group_bytes(item.group()));
            else if (!item.is_group() &&
                     !value(e, item.field(), base + static_cast<size_t>(e.value - array), depth, &element_grew, &reason))
                return ok = false;  // refused further down, refusal_ filled
            if (!reason.empty()) {
                *refusal_ = refusal(offset, reason);
                return ok = false;
            }
            if (!item.is_group() && item.field().repeat == Repeat::variable) {
                *grows = true;
                // Only the last element may have elements of its own:
                // refused when another follows.
                if (element_grew) {
                    tree_item = i;
                    tree = refusal(offset, "a tree: an element of " + item.field().name +
                                               " with elements of its own that is not the last");
                }
            }
            path_.pop_back();
            if (i + 1 == m.items.size() && !repeated) last_grew = element_grew;
            return true;
        });
        if (last_grew) *grows = true;
        return ok;
    }

private:
    // Where the walk is: the field and element at each level below the top.
    struct Step {
        const std::string *name;
        uint64_t position;
        bool repeated;
        uint32_t index;
    };

    // The refusal of the element the walk is at, its path spelt out.
    Refusal refusal(size_t offset, const std::string &reason) const {
        Refusal r;
        r.field = top_.name;
        for (const Step &step : path_) {
            r.field += "." + *step.name;
            if (step.repeated) r.field += "[" + std::to_string(step.position) + "]";
            r.elements.push_back(step.index);
        }
        r.offset = offset;
        r.reason = reason;
        return r;
    }

    // A field's value; false with refusal_ filled when a nested level
    // refused, true with `reason` set when this value is refused.
    [[nodiscard]] bool value(const Element &e, const Field &field, size_t value_offset, int depth, bool *grew,
                             std::string *reason) {
        if (field.user) return true;
        const TypeRef &t = field.type;
        switch (t.kind) {
        case TypeRef::Kind::scalar: {
            const int size = tlv::schema::scalar_size(t.scalar);
            if (e.length != static_cast<uint32_t>(size)) *reason = differs(e.length, static_cast<uint64_t>(size));
            return true;
        }
        case TypeRef::Kind::bytes:
            if (e.length != t.size) *reason = differs(e.length, t.size);
            return true;
        case TypeRef::Kind::string:
            if (e.length >= t.size)
                *reason = "a string of " + std::to_string(e.length) + " bytes does not fit string[" +
                          std::to_string(t.size) + "] with its NUL";
            else if (e.length > 0 && std::memchr(e.value, 0, e.length) != nullptr) *reason = "the string holds a NUL byte";
            return true;
        case TypeRef::Kind::message: break;
        }
        const Message &sub = *t.message;
        if (depth + 1 > TLVU_MAX_NESTING) {
            *reason = "messages nested deeper than " + std::to_string(TLVU_MAX_NESTING) + " levels";
            return true;
        }
        const Format inner = message_format(sub);
        uint32_t end = 0;
        if (e.length < 4 || library_check(e.value, e.length, inner, &end) != TLV_RC_OK || end != e.length) {
            *reason = "not exactly an array of message " + sub.name + " (layout 16, " + order_name(inner) + " order)";
            return true;
        }
        return message(e.value, inner, sub, value_offset, depth + 1, grew);
    }

    const Message &top_;
    Refusal *refusal_;
    std::vector<Step> path_;
};

}  // namespace

bool strict_check(const uint8_t *array, const Format &f, const Message &m, Refusal *refusal) {
    Checker checker(m, refusal);
    bool grows = false;
    return checker.message(array, f, m, 0, 0, &grows);
}

}  // namespace tlvdump
