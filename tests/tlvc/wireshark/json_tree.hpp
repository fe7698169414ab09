// SPDX-License-Identifier: MIT
// tshark's -T json output as a tree that keeps every member in order, the
// repeated keys too (one per item of a field that occurs again), and the
// text form of a protocol's subtree that the tests compare.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace dissector_test {

struct JsonNode {
    bool object = false;  // an object or an array (its members' keys empty)
    std::string text;     // a string, number or literal
    std::vector<std::pair<std::string, JsonNode>> members;

    // The members named `key`, in order.
    std::vector<const JsonNode *> all(const std::string &key) const {
        std::vector<const JsonNode *> out;
        for (const auto &m : members)
            if (m.first == key) out.push_back(&m.second);
        return out;
    }
    const JsonNode *get(const std::string &key) const {
        const auto found = all(key);
        return found.empty() ? nullptr : found.front();
    }
};

// Builds a JsonNode while nlohmann's SAX parser reads.
class JsonTreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit JsonTreeBuilder(JsonNode *root) { open_.push_back(root); }

    bool null() override { return leaf("null"); }
    bool boolean(bool v) override { return leaf(v ? "true" : "false"); }
    bool number_integer(number_integer_t v) override { return leaf(std::to_string(v)); }
    bool number_unsigned(number_unsigned_t v) override { return leaf(std::to_string(v)); }
    bool number_float(number_float_t, const string_t &s) override { return leaf(s); }
    bool string(string_t &v) override { return leaf(v); }
    bool binary(binary_t &) override { return false; }
    bool start_object(std::size_t) override { return start(); }
    bool end_object() override { return end(); }
    bool start_array(std::size_t) override { return start(); }
    bool end_array() override { return end(); }
    bool key(string_t &k) override {
        key_ = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override {
        return false;
    }

private:
    JsonNode &add() {
        JsonNode *parent = open_.back();
        parent->members.emplace_back(key_, JsonNode{});
        key_.clear();
        return parent->members.back().second;
    }
    bool leaf(const std::string &text) {
        if (first_) return false;
        add().text = text;
        return true;
    }
    bool start() {
        if (first_) {
            first_ = false;
            open_.back()->object = true;
            return true;
        }
        JsonNode &n = add();
        n.object = true;
        open_.push_back(&n);
        return true;
    }
    bool end() {
        open_.pop_back();
        return true;
    }

    std::vector<JsonNode *> open_;
    std::string key_;
    bool first_ = true;
};

inline bool parse_json(const std::string &text, JsonNode *root) {
    JsonTreeBuilder builder(root);
    return nlohmann::json::sax_parse(text, &builder);
}

// The text form of a subtree: "key: value" per item, the items below an
// item indented under it, an expert info as "expert KEY: message"; the
// marks Wireshark adds to malformed packets are left out.
inline void dump(const JsonNode &node, int depth, std::string *out) {
    const std::string indent(static_cast<size_t>(2 * depth), ' ');
    for (const auto &m : node.members) {
        const std::string &key = m.first;
        const JsonNode &value = m.second;
        if (key == "_ws.malformed") continue;
        if (key == "_ws.expert") {
            std::string name;
            for (const auto &e : value.members)
                if (e.first.compare(0, 11, "_ws.expert.") != 0) name = e.first;
            const JsonNode *message = value.get("_ws.expert.message");
            *out += indent + "expert " + name + ": " + (message ? message->text : "") + "\n";
        } else if (key.size() > 5 && key.compare(key.size() - 5, 5, "_tree") == 0) {
            dump(value, depth + 1, out);
        } else if (value.object) {
            *out += indent + key + "\n";
            dump(value, depth + 1, out);
        } else {
            *out += indent + key + ": " + value.text + "\n";
        }
    }
}

// The same form, written by a test from the values it encoded.
class Expected {
public:
    Expected &field(const std::string &key, const std::string &value) {
        text_ += indent() + key + ": " + value + "\n";
        return *this;
    }
    Expected &open(const std::string &key) {
        text_ += indent() + key + "\n";
        ++depth_;
        return *this;
    }
    // The items below the last field.
    Expected &below() {
        ++depth_;
        return *this;
    }
    Expected &close() {
        --depth_;
        return *this;
    }
    Expected &expert(const std::string &key, const std::string &message) {
        text_ += indent() + "expert " + key + ": " + message + "\n";
        return *this;
    }
    const std::string &text() const { return text_; }

private:
    std::string indent() const { return std::string(static_cast<size_t>(2 * depth_), ' '); }
    std::string text_;
    int depth_ = 0;
};

}  // namespace dissector_test
