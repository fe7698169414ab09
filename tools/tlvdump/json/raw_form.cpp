// SPDX-License-Identifier: MIT
#include "json/raw_form.hpp"

#include <tlv/template.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <initializer_list>

#include "array/array_writer.hpp"
#include "array/hex.hpp"
#include "json/json_kind.hpp"
#include "json/json_path.hpp"
#include "json/json_reader.hpp"
#include "raw_listing/listing.hpp"

namespace tlvdump {

namespace {

using nlohmann::json;
using Bytes = std::vector<uint8_t>;

// Rebuilds an array from the raw listing. array() settles the format and feeds its elements to an
// ArrayWriter, pending_element() checks one element object, and bytes() finds its value, calling
// array() again for a nested array. The named form enters at pending_element() through
// read_raw_element(), so its "@raw" elements pass the same checks but are placed by that caller. A
// "count" or "length" in the document is compared with the real one, not used in its place.
class Reader : public JsonReader {
public:
    using JsonReader::JsonReader;

    // `inherited` supplies the layout and byte order that the object leaves out, while `forced`,
    // if not null, replaces the whole format. `format` and `out` are set only on success.
    [[nodiscard]] bool array(const json &j, const JsonPath &path, const Format &inherited, const Format *forced,
                             int depth, Format *format, Bytes *out) {
        // "record" and "offset" say where a listing of records found the
        // record, and are not read.
        if (!is(j, json::value_t::object, path) || !known_keys(j, path, [depth](const std::string &key) {
                return one_of(key, {"layout", "byte_order", "legacy", "count", "size", "elements"}) ||
                       (depth == 0 && one_of(key, {"record", "offset"}));
            }))
            return false;
        Format f = inherited;
        // Runs even when `forced` will replace the result, so wrong format members are still
        // reported.
        if (!format_members(j, path, kRawFormatKeys, &f)) return false;
        if (forced != nullptr) f = *forced;
        const auto elements = j.find("elements");
        if (elements == j.end()) return fail(path, "\"elements\" is missing");
        const JsonPath at = path.member("elements");
        if (!is(*elements, json::value_t::array, at)) return false;
        if (!agrees(j, "count", path, elements->size(), "number of elements")) return false;
        ArrayWriter writer(f);
        // Elements are written in the order of the list; an "index" or "offset" in them plays no
        // part here.
        for (size_t i = 0; i < elements->size(); ++i)
            if (!element((*elements)[i], at.item(i), f, depth, &writer)) return false;
        *format = f;
        *out = writer.finish();
        return true;
    }

    // An unsigned integer of at most `max`, named `bits` in messages.
    [[nodiscard]] bool number(const json &j, const JsonPath &path, uint64_t max, const char *bits, uint64_t *out) {
        // The parser stores non-negative integers as unsigned and negative ones as signed. So -1
        // falls through to "does not fit", and 1.5 to "is not an integer".
        if (j.is_number_unsigned() && j.get<uint64_t>() <= max) {
            *out = j.get<uint64_t>();
            return true;
        }
        if (j.is_number_unsigned() || j.is_number_integer()) return fail(path, j.dump() + " does not fit " + bits);
        if (j.is_number()) return fail(path, j.dump() + " is not an integer");
        return fail(path, "expected a number, not " + kind_name(j.type()));
    }

    // A member that the listing derives from the bytes: when given, it must
    // say what the bytes say.
    [[nodiscard]] bool agrees(const json &object, const char *key, const JsonPath &path, uint64_t actual, const char *what) {
        const auto it = object.find(key);
        if (it == object.end()) return true;
        uint64_t given = 0;
        if (!number(*it, path.member(key), UINT32_MAX, "u32", &given)) return false;
        if (given == actual) return true;
        return fail(path.member(key),
                    std::to_string(given) + " disagrees with the " + what + " (" + std::to_string(actual) + ")");
    }

    // The element's bytes, from "value", "array" or both.
    [[nodiscard]] bool bytes(const json &j, const JsonPath &path, const Format &f, int depth, Bytes *out) {
        const auto value = j.find("value"), nested = j.find("array");
        if (value == j.end() && nested == j.end()) return fail(path, "\"value\" or \"array\" is needed");
        // When both members are given, `out` holds these bytes until the nested array has been
        // built and compared with them.
        if (value != j.end() && !hex(*value, path.member("value"), out)) return false;
        if (nested == j.end()) return true;
        // Refused before the recursion, so array() runs at depths 0 to TLVU_MAX_NESTING and no
        // deeper.
        if (depth >= TLVU_MAX_NESTING)
            return fail(path.member("array"), "arrays nested deeper than " + std::to_string(TLVU_MAX_NESTING) + " levels");
        Bytes inner;
        Format inner_format;
        // No format is forced on a nested array: `f` already reflects one forced at the top, and
        // the nested object may still name its own.
        if (!array(*nested, path.member("array"), f, nullptr, depth + 1, &inner_format, &inner)) return false;
        // Catches a document in which only one of the two descriptions was edited.
        if (value != j.end() && inner != *out) return fail(path.member("array"), "not the bytes of .value");
        *out = std::move(inner);
        return true;
    }

    // An element object: checked against the format, not yet written.
    // `annotated` also allows the "note" that the named form's unmapped
    // elements carry.
    [[nodiscard]] bool pending_element(const json &j, const JsonPath &path, const Format &f, int depth, bool annotated,
                                    PendingElement *pending) {
        static const std::initializer_list<const char *> kKeys = {"index", "offset", "type",   "length",
                                                                  "value", "padding", "filler", "array"};
        // "index" and "offset" are let through but not read here; raw_elements() in the named form
        // reads "index" itself.
        if (!is(j, json::value_t::object, path) || !known_keys(j, path, [&](const std::string &key) {
                return one_of(key, kKeys) || (annotated && key == "note");
            }))
            return false;
        // Serves only to answer what the format allows; the element is written later, by
        // add_element().
        const ArrayWriter limits(f);
        const auto type = j.find("type");
        if (type == j.end()) return fail(path, "\"type\" is missing");
        uint64_t t = 0;
        // The format sets the range: where max_type() is UINT16_MAX, 65536 is refused as not
        // fitting u16.
        if (!number(*type, path.member("type"), limits.max_type(), limits.max_type() == UINT16_MAX ? "u16" : "u32", &t))
            return false;
        pending->type = static_cast<uint32_t>(t);
        Bytes &value = pending->value;
        if (!bytes(j, path, f, depth, &value)) return false;
        // Done before the size is narrowed to 32 bits below. The path is that of "value" even if
        // the bytes came from "array".
        if (value.size() > limits.max_length())
            return fail(path.member("value"), std::to_string(value.size()) + " bytes do not fit layout " +
                                                  layout_name(f.layout) + " (values of at most " +
                                                  std::to_string(limits.max_length()) + " bytes)");
        const uint32_t length = static_cast<uint32_t>(value.size());
        if (!agrees(j, "length", path, length, "length of the value")) return false;
        // Padding may be left out, but if given it must have exactly the length that the layout
        // needs after this value. Its content is not checked here.
        if (const auto it = j.find("padding"); it != j.end()) {
            if (!hex(*it, path.member("padding"), &pending->padding)) return false;
            if (pending->padding.size() != limits.padding_for(length))
                return fail(path.member("padding"), std::to_string(pending->padding.size()) + " bytes where layout " +
                                                        layout_name(f.layout) + " pads a value of " +
                                                        std::to_string(length) + " bytes with " +
                                                        std::to_string(limits.padding_for(length)));
        }
        if (const auto it = j.find("filler"); it != j.end()) {
            if (!hex(*it, path.member("filler"), &pending->filler)) return false;
            // Legacy is a property of the array, so an element cannot bring filler into an array
            // of another form.
            if (!f.legacy) return fail(path.member("filler"), "only the legacy form has header filler");
            if (pending->filler.size() != kFillerBytes)
                return fail(path.member("filler"), std::to_string(pending->filler.size()) +
                                                       " bytes where the legacy form has " +
                                                       std::to_string(kFillerBytes));
        }
        return true;
    }

private:
    // Compares by content, since `key` is a std::string, and not by pointer.
    static bool one_of(const std::string &key, std::initializer_list<const char *> keys) {
        return std::any_of(keys.begin(), keys.end(), [&](const char *k) { return key == k; });
    }

    // Writes an element straight after checking it, unlike the "@raw" path, where elements wait
    // until their positions are known.
    [[nodiscard]] bool element(const json &j, const JsonPath &path, const Format &f, int depth, ArrayWriter *writer) {
        PendingElement pending;
        if (!pending_element(j, path, f, depth, false, &pending)) return false;
        if (!add_element(pending, writer)) return fail(path, array_too_long());
        return true;
    }
};

}  // namespace

// Shared by both forms, so the same failure of add_element() reads alike in each.
std::string array_too_long() {
    return "the array would be longer than the largest array (" + std::to_string(INT32_MAX) + " bytes)";
}

// Empty padding or filler goes to the writer as null, so a member left out and one with no bytes
// are treated alike.
bool add_element(const PendingElement &pending, ArrayWriter *writer) {
    return writer->add(pending.type, pending.value.data(), static_cast<uint32_t>(pending.value.size()),
                       pending.padding.empty() ? nullptr : pending.padding.data(),
                       pending.filler.empty() ? nullptr : pending.filler.data());
}

// Lets the named form check a raw element without seeing Reader, which is local to this source.
// `error` is written only on failure.
bool read_raw_element(const nlohmann::json &j, const JsonPath &path, const Format &f, int depth, bool annotated,
                      PendingElement *pending, std::string *error) {
    Reader reader(error);
    return reader.pending_element(j, path, f, depth, annotated, pending);
}

namespace {

class RawForm final : public JsonForm {
public:
    // Starts at depth 0 from a default Format, which the document's members and then `forced`
    // override.
    bool read(const json &document, const Format *forced, Format *format, Bytes *array,
              std::string *error) const override {
        Reader reader(error);
        return reader.array(document, JsonPath(), Format{}, forced, 0, format, array);
    }
};

}  // namespace

// Built on the first call and shared from then on. RawForm has no state, so one object can serve
// every caller, and the reference stays valid until the program ends.
const JsonForm &raw_form() {
    static const RawForm form;
    return form;
}

}  // namespace tlvdump
