// SPDX-License-Identifier: MIT
#include "json/json_document.hpp"

#include <nlohmann/json.hpp>

#include <vector>

#include "json/json_path.hpp"

namespace tlvdump {

namespace {

using nlohmann::json;

// Builds the document from the parser's events, as the library's own
// builder does, and stops at the first key that an object repeats.  (The
// library's callback builder would do for the check, but it searches the
// enclosing array after every object, which makes long arrays of objects
// quadratic.)
class Builder final : public json::json_sax_t {
public:
    explicit Builder(json *root) : root_(root) {}

    const std::string &error() const { return error_; }

    bool null() override { return put(nullptr) != nullptr; }
    bool boolean(bool v) override { return put(v) != nullptr; }
    bool number_integer(number_integer_t v) override { return put(v) != nullptr; }
    bool number_unsigned(number_unsigned_t v) override { return put(v) != nullptr; }
    bool number_float(number_float_t v, const string_t &) override { return put(v) != nullptr; }
    bool string(string_t &v) override { return put(std::move(v)) != nullptr; }
    bool binary(binary_t &v) override { return put(json::binary(std::move(v))) != nullptr; }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t &k) override {
        json &object = *open_.back();
        if (object.contains(k)) {
            error_ = paths_.back().member(k).error("key given twice");
            return false;
        }
        key_ = k;
        member_ = &object[k];
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) override {
        // "[json.exception.parse_error.101] parse error at line 1, ...":
        // the message without the library's tag.
        const std::string what = e.what();
        const size_t tag = what.find("] ");
        error_ = "JSON " + (tag == std::string::npos ? what : what.substr(tag + 2));
        return false;
    }

private:
    // Where the next value goes: the root, the end of the open array, or
    // the member of the open object whose key came last.
    template <class Value>
    json *put(Value &&v) {
        if (open_.empty()) {
            *root_ = json(std::forward<Value>(v));
            return root_;
        }
        json &container = *open_.back();
        if (container.is_array()) {
            container.push_back(json(std::forward<Value>(v)));
            return &container.back();
        }
        *member_ = json(std::forward<Value>(v));
        return member_;
    }

    // The path of the value that starts now.
    JsonPath here() const {
        if (open_.empty()) return JsonPath();
        const json &container = *open_.back();
        return container.is_array() ? paths_.back().item(container.size()) : paths_.back().member(key_);
    }

    bool open(json &&empty) {
        JsonPath path = here();
        open_.push_back(put(std::move(empty)));
        paths_.push_back(std::move(path));
        return true;
    }

    bool close() {
        open_.pop_back();
        paths_.pop_back();
        return true;
    }

    json *root_;
    std::vector<json *> open_;     // the objects and arrays not yet closed, outermost first
    std::vector<JsonPath> paths_;  // and where each of them is
    json *member_ = nullptr;
    std::string key_;
    std::string error_;
};

}  // namespace

bool parse_json(const uint8_t *text, size_t size, json *document, std::string *error) {
    json parsed;
    Builder builder(&parsed);
    if (!json::sax_parse(text, text + size, &builder)) {
        *error = builder.error();
        return false;
    }
    *document = std::move(parsed);
    return true;
}

}  // namespace tlvdump
