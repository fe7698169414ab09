// SPDX-License-Identifier: MIT
#include "json_document.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

#include "json_path.hpp"

namespace tlvdump {

namespace {

using nlohmann::json;

// Follows the parser's events to know where each key is, and keeps the
// first key that an object repeats.
class KeyTracker {
public:
    bool event(json::parse_event_t event, const json &parsed) {
        switch (event) {
        case json::parse_event_t::object_start: enter(true); break;
        case json::parse_event_t::array_start: enter(false); break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end: levels_.pop_back(); break;
        case json::parse_event_t::key: key(parsed.get_ref<const std::string &>()); break;
        case json::parse_event_t::value: next_item(); break;
        }
        return true;
    }

    const std::string &error() const { return error_; }

private:
    struct Level {
        bool object;
        JsonPath path;            // of the object or array
        std::string key;          // in an object: the current key
        size_t items = 0;         // in an array: items seen so far
        std::set<std::string> keys;
    };

    // The path of the value that starts now.
    JsonPath here() const {
        if (levels_.empty()) return JsonPath();
        const Level &top = levels_.back();
        return top.object ? top.path.member(top.key) : top.path.item(top.items - 1);
    }

    void next_item() {
        if (!levels_.empty() && !levels_.back().object) ++levels_.back().items;
    }

    void enter(bool object) {
        next_item();
        levels_.push_back(Level{object, here(), {}, 0, {}});
    }

    void key(const std::string &k) {
        Level &top = levels_.back();
        top.key = k;
        if (!top.keys.insert(k).second && error_.empty()) error_ = top.path.member(k).error("key given twice");
    }

    std::vector<Level> levels_;
    std::string error_;
};

}  // namespace

bool parse_json(const uint8_t *text, size_t size, json *document, std::string *error) {
    KeyTracker keys;
    try {
        *document = json::parse(text, text + size, [&keys](int, json::parse_event_t event, json &parsed) {
            return keys.event(event, parsed);
        });
    } catch (const json::exception &e) {
        // "[json.exception.parse_error.101] parse error at line 1, ...":
        // the message without the library's tag.
        const std::string what = e.what();
        const size_t tag = what.find("] ");
        *error = "JSON " + (tag == std::string::npos ? what : what.substr(tag + 2));
        return false;
    }
    if (!keys.error().empty()) {
        *error = keys.error();
        return false;
    }
    return true;
}

}  // namespace tlvdump
