// SPDX-License-Identifier: MIT
#include "json/named_form.hpp"

#include <tlv/template.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "array/array_writer.hpp"
#include "array/hex.hpp"
#include "checker.hpp"
#include "json/json_kind.hpp"
#include "json/json_path.hpp"
#include "json/json_reader.hpp"
#include "json/raw_form.hpp"
#include "schema_listing/record_decoder.hpp"
#include "schema_listing/scalar_bytes.hpp"
#include "schema_listing/strict_check.hpp"

namespace tlvdump {

namespace {

using nlohmann::json;
using tlv::schema::Field;
using tlv::schema::Group;
using tlv::schema::Item;
using tlv::schema::Message;
using tlv::schema::Repeat;
using tlv::schema::Scalar;
using tlv::schema::TypeRef;
using Bytes = std::vector<uint8_t>;

// Decimal digits with an optional minus: how 64-bit values beyond 2^53
// are written.
bool decimal(const std::string &text) {
    const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    // Twenty digits is the length of the largest 64-bit value, 18446744073709551615. A lone "-"
    // and an empty text have no digits and fail here. Twenty digits can still overflow, which
    // integer() finds through errno.
    if (text.size() == start || text.size() - start > 20) return false;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// An element and the place in the document it comes from.
struct Placed {
    PendingElement element;
    JsonPath path;
};

// Builds the array by recursion: message() gathers the elements of the fields, raw_elements() the
// unmapped ones, and assemble() merges and checks them. A nested message goes from value() back
// into message(), whose finished bytes become the value of one element in the enclosing array.
// Inner arrays are therefore complete, and strictly checked, before the outer one is written.
class Writer : public JsonReader {
public:
    using JsonReader::JsonReader;

    // The top-level array: in the command line's format, else the
    // document's, else the message's.
    [[nodiscard]] bool top(const json &j, const Message &m, const Format *forced, Format *f, Bytes *out) {
        *f = message_format(m);
        // The document's format members are checked even when `forced` then replaces the result,
        // so a bad "@layout" is an error either way.
        if (!format_members(j, JsonPath(), kNamedFormatKeys, f)) return false;
        if (forced != nullptr) *f = *forced;
        return message(j, JsonPath(), m, *f, 0, true, out);
    }

    // Reads one message object. `f` is the format of this message's own array, `depth` is 0 for
    // the outermost message, and `top` admits the keys that only the outermost object may hold.
    // `out` is set only when the whole message succeeds.
    [[nodiscard]] bool message(const json &j, const JsonPath &path, const Message &m, const Format &f, int depth,
                               bool top, Bytes *out) {
        if (!is(j, json::value_t::object, path) ||
            !known_keys(j, path, [&](const std::string &key) { return known_key(m, key, top); }))
            return false;
        // Each entry becomes one array element. A null field adds none and a repeated field one
        // per item, so positions here need not match those in m.items.
        std::vector<Placed> mapped;
        for (const Item &item : m.items) {
            const std::string &name = item.name();
            const auto it = j.find(name);
            // Absence has to be written as null; leaving the key out is an error. A misspelt name
            // has already been refused by known_keys().
            if (it == j.end()) return fail(path, "\"" + name + "\" is missing");
            if (!this->item(*it, path.member(name), m, item, f, depth, &mapped)) return false;
        }
        // Sorted by index, which lets assemble() read the largest index from the last entry.
        std::map<uint64_t, Placed> raw;
        if (const auto it = j.find("@raw"); it != j.end() && !raw_elements(*it, path.member("@raw"), f, depth, &raw))
            return false;
        return assemble(path, m, f, mapped, raw, out);
    }

private:
    // "@record" and "@offset" say where a listing of records found the
    // record, and are not read.
    static bool known_key(const Message &m, const std::string &key, bool top) {
        // Nested messages may hold "@raw" too, but not the format keys: value() takes their format
        // from the schema.
        if (key == "@raw") return true;
        if (top && (key == "@message" || key == "@layout" || key == "@byte_order" || key == "@legacy" ||
                    key == "@record" || key == "@offset"))
            return true;
        for (const Item &item : m.items)
            if (item.name() == key) return true;
        return false;
    }

    // Appends the elements of one schema item to `out`: none for null, one for a group or a single
    // field, one per array entry for a repeated field.
    [[nodiscard]] bool item(const json &j, const JsonPath &path, const Message &m, const Item &item, const Format &f,
                            int depth, std::vector<Placed> *out) {
        if (j.is_null()) return true;
        if (item.is_group()) {
            PendingElement pending;
            pending.type = static_cast<uint32_t>(item.group().number);
            if (!group(j, path, m, item.group(), &pending.value)) return false;
            out->push_back(Placed{std::move(pending), path});
            return true;
        }
        const Field &field = item.field();
        if (field.repeat == Repeat::one) return element(j, path, m, field, f, depth, out);
        if (!is(j, json::value_t::array, path)) return false;
        // Only a fixed repeat has a capacity to keep, and fewer elements pass: with capacity 4,
        // three are accepted and five refused. An empty array adds no element, just as null does.
        if (field.repeat == Repeat::fixed && j.size() > field.capacity)
            return fail(path, std::to_string(j.size()) + " elements where " + field.name + " holds " +
                                  std::to_string(field.capacity));
        // A null inside the array is not skipped: it reaches value() and fails the kind check
        // there.
        for (size_t k = 0; k < j.size(); ++k)
            if (!element(j[k], path.item(k), m, field, f, depth, out)) return false;
        return true;
    }

    // Encodes one value and queues it as an element. The value comes first because its encoded
    // length is what the layout limits.
    [[nodiscard]] bool element(const json &j, const JsonPath &path, const Message &m, const Field &field,
                               const Format &f, int depth, std::vector<Placed> *out) {
        PendingElement pending;
        pending.type = static_cast<uint32_t>(field.number);
        if (!value(j, path, m, field, depth, &pending.value)) return false;
        // This writer is only asked for its limits; nothing is added to it. Checking here lets the
        // error point at the value itself, not at the whole message.
        const ArrayWriter limits(f);
        if (pending.value.size() > limits.max_length())
            return fail(path, std::to_string(pending.value.size()) + " bytes do not fit layout " + layout_name(f.layout) +
                                  " (values of at most " + std::to_string(limits.max_length()) + " bytes)");
        out->push_back(Placed{std::move(pending), path});
        return true;
    }

    // Chooses the encoding by the field's declared type. `depth` is that of the message holding
    // the field.
    [[nodiscard]] bool value(const json &j, const JsonPath &path, const Message &m, const Field &field, int depth,
                             Bytes *out) {
        // Tested before the type, so a `user` field is given as hex digits whatever type it
        // declares.
        if (field.user) return hex(j, path, out);
        switch (field.type.kind) {
        case TypeRef::Kind::scalar:
            return scalar(j, path, field.type.scalar, tlv::schema::travels_in_network_order(m, field), out);
        case TypeRef::Kind::bytes: return block(j, path, field.type.size, "", out);
        case TypeRef::Kind::string: return text(j, path, field.type.size, out);
        case TypeRef::Kind::message: break;
        }
        const Message &sub = *field.type.message;
        // Bounds the recursion between value() and message(). If the limit were 4, a message at
        // depth 4 could still hold scalars but no further message.
        if (depth + 1 > TLVU_MAX_NESTING)
            return fail(path, "messages nested deeper than " + std::to_string(TLVU_MAX_NESTING) + " levels");
        // A sub-message is written in its own format, not in that of the enclosing array or the
        // one forced for the top level.
        return message(j, path, sub, message_format(sub), depth + 1, false, out);
    }

    // Packs the members back to back into one value, in declared order whatever the order of the
    // keys: a u8 and then a u32 give 5 bytes. A member cannot be null, since scalar() and block()
    // both refuse it.
    [[nodiscard]] bool group(const json &j, const JsonPath &path, const Message &m, const Group &g, Bytes *out) {
        if (!is(j, json::value_t::object, path) || !known_keys(j, path, [&](const std::string &key) {
                return std::any_of(g.members.begin(), g.members.end(), [&](const Field &f) { return f.name == key; });
            }))
            return false;
        // One byte order holds for the whole group, so it is settled before the loop.
        const bool network = tlv::schema::group_in_network_order(m, g);
        for (const Field &f : g.members) {
            const auto it = j.find(f.name);
            if (it == j.end()) return fail(path, "\"" + f.name + "\" is missing");
            const JsonPath at = path.member(f.name);
            Bytes bytes;
            if (f.type.kind == TypeRef::Kind::scalar) {
                if (!scalar(*it, at, f.type.scalar, network, &bytes)) return false;
            } else if (!block(*it, at, f.type.size, " in a group", &bytes)) {
                return false;
            }
            out->insert(out->end(), bytes.begin(), bytes.end());
        }
        return true;
    }

    // Works in two steps: real() or integer() leaves the bit pattern in the low bytes of `bits`,
    // then write_scalar() lays out `size` bytes in the wanted order.
    [[nodiscard]] bool scalar(const json &j, const JsonPath &path, Scalar s, bool network, Bytes *out) {
        const int size = tlv::schema::scalar_size(s);
        uint64_t bits = 0;
        if (is_float(s) ? !real(j, path, s, &bits) : !integer(j, path, s, &bits)) return false;
        out->resize(static_cast<size_t>(size));
        write_scalar(bits, size, network, out->data());
        return true;
    }

    // Takes whole numbers as well, so 3 is valid for a float field. The result is the IEEE bit
    // pattern, not a converted integer.
    [[nodiscard]] bool real(const json &j, const JsonPath &path, Scalar s, uint64_t *bits) {
        if (!j.is_number()) return fail(path, "expected a number, not " + kind_name(j.type()));
        const double x = j.get<double>();
        if (s == Scalar::f64) {
            std::memcpy(bits, &x, 8);
            return true;
        }
        // Tested while still a double, because converting a value beyond float's range is
        // undefined in C++. Lost precision is no error: 0.1 is simply rounded.
        if (std::fabs(x) > std::numeric_limits<float>::max()) return fail(path, j.dump() + " does not fit f32");
        const float narrow = static_cast<float>(x);
        uint32_t b;
        std::memcpy(&b, &narrow, 4);
        *bits = b;
        return true;
    }

    // An integer given as a number, or (a 64-bit field's) as a decimal string.
    [[nodiscard]] bool integer(const json &j, const JsonPath &path, Scalar s, uint64_t *bits) {
        const int size = tlv::schema::scalar_size(s);
        const std::string type = tlv::schema::scalar_name(s);
        std::string digits;
        // Strings count only for 8-byte types, so "5" for a u32 is refused with "expected a
        // number, not a string". Numbers are dumped back to text so that both inputs share the
        // parsing below.
        if (j.is_string() && size == 8 && decimal(j.get_ref<const std::string &>())) digits = j.get<std::string>();
        else if (j.is_number_integer() || j.is_number_unsigned()) digits = j.dump();
        else if (j.is_number()) return fail(path, j.dump() + " is not an integer");
        else return fail(path, "expected a number, not " + kind_name(j.type()));
        // The sign is taken off by hand because strtoull accepts a minus and wraps the result,
        // which would hide a negative value from the range check.
        const bool negative = digits[0] == '-';
        // On overflow strtoull returns the largest value, which would pass as a u64; only errno
        // tells the two apart, and a successful call does not clear it.
        errno = 0;
        const unsigned long long magnitude = std::strtoull(digits.c_str() + (negative ? 1 : 0), nullptr, 10);
        // Shifting a 64-bit value by 64 is undefined, hence the separate case for 8 bytes. For a
        // signed 1-byte type the three limits are 255, 127 and 128. There -2 has magnitude 2, and
        // its two's complement masked to 8 bits is 0xFE.
        const uint64_t max_unsigned = size == 8 ? UINT64_MAX : (uint64_t{1} << (size * 8)) - 1;
        const uint64_t max_positive = max_unsigned >> 1, max_negative = max_positive + 1;
        const bool fits = errno == 0 && (is_signed(s) ? magnitude <= (negative ? max_negative : max_positive)
                                                       : !negative && magnitude <= max_unsigned);
        if (!fits) return fail(path, digits + " does not fit " + type);
        *bits = negative ? (~uint64_t{magnitude} + 1) & max_unsigned : magnitude;
        return true;
    }

    // The bytes of a bytes[N] field or member: exactly N, as strict
    // decoding wants them.
    [[nodiscard]] bool block(const json &j, const JsonPath &path, uint64_t size, const char *where, Bytes *out) {
        if (!hex(j, path, out)) return false;
        // The size counts bytes, not digits: bytes[4] needs four digit pairs.
        if (out->size() == size) return true;
        return fail(path, std::to_string(out->size()) + " bytes where bytes[" + std::to_string(size) + "]" + where +
                              " needs " + std::to_string(size));
    }

    // Lengths are in bytes of UTF-8, not characters: "é" takes two of the seven that string[8] has
    // room for.
    [[nodiscard]] bool text(const json &j, const JsonPath &path, uint64_t room, Bytes *out) {
        if (!is(j, json::value_t::string, path)) return false;
        // string[N] holds N - 1 bytes and the NUL that ends them.
        const std::string &s = j.get_ref<const std::string &>();
        // The field keeps a NUL after the bytes (a decoder refuses or cuts a
        // value of `room` bytes), as the encoders do.
        if (s.size() >= room)
            return fail(path, "a string of " + std::to_string(s.size()) + " bytes does not fit string[" +
                                  std::to_string(room) + "] with its NUL");
        // A reader that goes by the terminator would stop at an inner NUL and lose the rest.
        if (s.find('\0') != std::string::npos) return fail(path, "the string holds a NUL (\\u0000)");
        // Only the string's own bytes go into the value, so "abc" gives 3.
        out->assign(s.begin(), s.end());
        return true;
    }

    // Reads the elements that no field maps, keyed by the position each takes in the finished
    // array. `f` and `depth` are those of the message that holds them.
    [[nodiscard]] bool raw_elements(const json &j, const JsonPath &path, const Format &f, int depth,
                                    std::map<uint64_t, Placed> *out) {
        if (!is(j, json::value_t::array, path)) return false;
        for (size_t k = 0; k < j.size(); ++k) {
            const JsonPath at = path.item(k);
            PendingElement pending;
            // Passing this message's depth makes arrays nested in a raw element count towards the
            // same limit as nested messages. Success also means that j[k] is an object, which the
            // lookup of "index" relies on.
            if (!read_raw_element(j[k], at, f, depth, true, &pending, error_)) return false;
            const auto index = j[k].find("index");
            if (index == j[k].end()) return fail(at, "\"index\" is missing");
            if (!index->is_number_unsigned()) return fail(at.member("index"), "expected an index (0 or more)");
            // emplace keeps the first entry and reports false for a repeated index. Distinct
            // indexes are what assemble() needs to fill each position once.
            if (!out->emplace(index->get<uint64_t>(), Placed{std::move(pending), at}).second)
                return fail(at.member("index"), index->dump() + " given twice");
        }
        return true;
    }

    // The fields in order, with the raw elements at their indexes; then
    // what strict decoding would refuse in them, at the place in the
    // document of the element refused.
    [[nodiscard]] bool assemble(const JsonPath &path, const Message &m, const Format &f, std::vector<Placed> &mapped,
                                std::map<uint64_t, Placed> &raw, Bytes *out) {
        const uint64_t total = mapped.size() + raw.size();
        // With distinct indexes, a largest one below the total means that every raw element gets a
        // slot and exactly mapped.size() slots remain. Without this check `next` would run past
        // the end of `mapped`.
        if (!raw.empty() && raw.rbegin()->first >= total)
            return fail(path.member("@raw"), "index " + std::to_string(raw.rbegin()->first) + " beyond the " +
                                                 std::to_string(total) + " elements of the array");
        ArrayWriter writer(f);
        // places[i] is where array element i came from. The pointers lead into `mapped` and `raw`,
        // so neither may change while they are in use.
        std::vector<const JsonPath *> places;
        size_t next = 0;
        // With three mapped elements and raw ones at 1 and 4, the total is 5 and the order is
        // mapped 0, raw 1, mapped 1, mapped 2, raw 4.
        for (uint64_t index = 0; index < total; ++index) {
            const auto it = raw.find(index);
            const Placed &placed = it != raw.end() ? it->second : mapped[next++];
            if (!add_element(placed.element, &writer)) return fail(path, array_too_long());
            places.push_back(&placed.path);
        }
        Bytes bytes = writer.finish();
        Refusal refusal;
        if (!strict_check(bytes.data(), f, m, &refusal)) {
            // The refusal numbers elements by their position in the finished array, and places[]
            // turns the first one back into a document path. A refusal without elements is
            // reported at the message itself.
            const JsonPath &at = refusal.elements.empty() ? path : *places[refusal.elements[0]];
            return fail(at, refusal.reason + (refusal.elements.size() > 1 ? " (" + refusal.field + ")" : "") +
                                ", which strict decoding refuses");
        }
        *out = std::move(bytes);
        return true;
    }
};

}  // namespace

// Settles which message the document holds, then leaves the rest to a Writer. On failure `format`
// and `array` keep what they held.
bool NamedForm::read(const json &document, const Format *forced, Format *format, std::vector<uint8_t> *array,
                     std::string *error) const {
    const JsonPath top;
    // Comes before the choice of message, so that a document such as [] gets this error and not
    // the one about several messages.
    if (!document.is_object()) {
        *error = top.error("expected an object, not " + kind_name(document.type()));
        return false;
    }
    const Message *m = schema_.message;
    if (const auto it = document.find("@message"); it != document.end()) {
        // Only a string is shown back: the dump of a deep value would
        // recurse as deep as the value.
        if (!it->is_string()) {
            *error = top.member("@message").error("expected a string, not " + kind_name(it->type()));
            return false;
        }
        const Message *named = find_message(schema_.schema, it->get<std::string>());
        if (named == nullptr) {
            *error = top.member("@message").error(it->dump() + " is not a message of the schema");
            return false;
        }
        // Compared by address, so both pointers must lead to Message objects of the same schema.
        if (fixed_ && named != m) {
            *error = top.member("@message").error(it->dump() + " where the message is " + m->name);
            return false;
        }
        m = named;
    }
    // Still null only when the schema offers no message and the document names none.
    if (m == nullptr) {
        *error = "the schema has several messages: name one with --message or \"@message\"";
        return false;
    }
    Writer writer(error);
    Format f;
    if (!writer.top(document, *m, forced, &f, array)) return false;
    *format = f;
    return true;
}

}  // namespace tlvdump
