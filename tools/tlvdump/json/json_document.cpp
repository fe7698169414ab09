// SPDX-License-Identifier: MIT
#include "json/json_document.hpp"

#include <nlohmann/json.hpp>

#include <new>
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
            error_ = path_of(open_.size()).member(k).error("key given twice");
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

    // Where each open container sits in the one that holds it: its key,
    // or (in an array) its index.  Kept as one step per level, so that
    // memory grows with the depth, not with its square; a path is spelt
    // out only for an error.
    struct Step {
        std::string key;
        size_t index = 0;
        bool in_array = false;
    };

    // The path of the container open at `level` (1: the outermost).
    JsonPath path_of(size_t level) const {
        JsonPath path;
        for (size_t i = 1; i < level; ++i)
            path = steps_[i].in_array ? path.item(steps_[i].index) : path.member(steps_[i].key);
        return path;
    }

    bool open(json &&empty) {
        Step step;
        if (!open_.empty()) {
            const json &container = *open_.back();
            step.in_array = container.is_array();
            if (step.in_array) step.index = container.size();
            else step.key = key_;
        }
        open_.push_back(put(std::move(empty)));
        steps_.push_back(std::move(step));
        return true;
    }

    bool close() {
        open_.pop_back();
        steps_.pop_back();
        return true;
    }

    json *root_;
    std::vector<json *> open_;     // the objects and arrays not yet closed, outermost first
    std::vector<Step> steps_;      // and where each of them is
    json *member_ = nullptr;
    std::string key_;
    std::string error_;
};

// Documents that could not be released for want of memory: kept as they
// are, never destroyed (destroying one needs memory too), since the tool
// ends at once.
void bury(json &document) noexcept {
    static constexpr size_t kGraves = 4;
    alignas(json) static unsigned char graves[kGraves][sizeof(json)];
    static size_t used = 0;
    if (used < kGraves) new (graves[used++]) json(std::move(document));
}

void bury(std::vector<json> &values) noexcept {
    static constexpr size_t kGraves = 4;
    alignas(std::vector<json>) static unsigned char graves[kGraves][sizeof(std::vector<json>)];
    static size_t used = 0;
    if (used < kGraves) new (graves[used++]) std::vector<json>(std::move(values));
}

}  // namespace

void release_document(json &document) {
    // The library's own destructor moves a container's values to a stack
    // it allocates, and ends the process when that allocation fails.  Here
    // the stack is this function's, so a failure is caught: each container
    // is emptied into it before the container goes, and the library's
    // destructor only ever meets empty containers.
    std::vector<json> stack;
    try {
        stack.reserve(64);
    } catch (const std::bad_alloc &) {
        bury(document);
        throw;
    }
    stack.push_back(std::move(document));
    try {
        while (!stack.empty()) {
            // Room first: a failure then leaves every value where it was.
            if (stack.size() == stack.capacity()) stack.reserve(stack.size() * 2);
            json &top = stack.back();
            if (top.is_array() && !top.empty()) {
                auto &array = top.get_ref<json::array_t &>();
                stack.push_back(std::move(array.back()));
                array.pop_back();
            } else if (top.is_object() && !top.empty()) {
                auto &object = top.get_ref<json::object_t &>();
                stack.push_back(std::move(object.begin()->second));
                object.erase(object.begin());
            } else {
                stack.pop_back();
            }
        }
    } catch (const std::bad_alloc &) {
        bury(stack);
        throw;
    }
}

bool parse_json(const uint8_t *text, size_t size, json *document, std::string *error) {
    json parsed;
    bool ok = false;
    try {
        Builder builder(&parsed);
        ok = json::sax_parse(text, text + size, &builder);
        if (!ok) *error = builder.error();
    } catch (const std::bad_alloc &) {
        bury(parsed);
        throw;
    }
    if (!ok) {
        release_document(parsed);
        return false;
    }
    *document = std::move(parsed);
    return true;
}

}  // namespace tlvdump
