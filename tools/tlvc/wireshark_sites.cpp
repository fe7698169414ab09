// SPDX-License-Identifier: MIT
// The filter-field tree of a dissector: where each message is reached from
// the root, and which message the dissector starts from.
#include <cctype>

#include "wireshark.hpp"

namespace tlv::tlvc {

using schema::Item;
using schema::Message;
using schema::TypeRef;

namespace {

// The group test stands first, so field() is asked only of items that are not groups. A field with
// `user` set counts as holding no message, whatever its type's kind is, and so gets no site below
// it.
const Message *held_message(const Item &item) {
    if (item.is_group() || item.field().user || item.field().type.kind != TypeRef::Kind::message) return nullptr;
    return item.field().type.message;
}

// Counts one filter field for each item and one more for each member of a group: two plain fields
// and a group of three members give 1 + 1 + 4 = 6.
size_t fields_of(const Message &m) {
    size_t n = 0;
    for (const Item &item : m.items) n += 1 + (item.is_group() ? item.group().members.size() : 0);
    return n;
}

// Turns the graph of messages into a finite tree of sites by depth-first expansion. Sites refer to
// each other by index into the vector, and path_ holds the indices from the root to the site being
// expanded. One builder serves one tree, as budget and path carry over between calls of expand.
class SiteBuilder {
public:
    SiteBuilder(size_t max_fields, std::vector<Site> *sites) : budget_(max_fields), sites_(*sites) {}

    // Adds the site of `m` at `prefix` and, depth first, the sites below it;
    // returns its index, or -1 past the budget.
    int expand(const Message &m, const std::string &prefix, bool recursion) {
        // The cost is paid for each site, not for each message: a message held by two fields gets
        // two sites with different prefixes and is paid for twice.
        const size_t cost = fields_of(m);
        // The -1 passes up through every open call at once, leaving path_ unwound and the sites
        // incomplete; neither may be used afterwards.
        if (cost > budget_) return -1;
        budget_ -= cost;
        const int id = static_cast<int>(sites_.size());
        // One child slot for each item, in the order of m.items; -1 stays where the item holds no
        // message.
        sites_.push_back(Site{&m, prefix, recursion, std::vector<int>(m.items.size(), -1)});
        path_.push_back(id);
        for (size_t i = 0; i < m.items.size(); ++i) {
            const Message *held = held_message(m.items[i]);
            if (held == nullptr) continue;
            const int child = child_site(*held, prefix + "." + m.items[i].field().name);
            if (child < 0) return -1;
            // The site is looked up again by its index, because the push_back in the nested expand
            // may have moved the vector's elements, and a reference taken before would dangle.
            sites_[static_cast<size_t>(id)].children[i] = child;
        }
        path_.pop_back();
        return id;
    }

private:
    // A message already on the path: its recursion site when it has one,
    // else a new site that becomes it.
    int child_site(const Message &held, const std::string &prefix) {
        // The search runs from the innermost site outwards, so the recursion site is met before
        // the first one. Take a message whose field `child` holds the message itself, at prefix
        // "p": site 0 is "p", its child becomes site 1, "p.child", with recursion set, and the
        // child of site 1 is site 1 again. A message is thus on the path at most twice, which ends
        // the expansion.
        for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
            const Site &s = sites_[static_cast<size_t>(*it)];
            if (s.message != &held) continue;
            return s.recursion ? *it : expand(held, prefix, true);
        }
        return expand(held, prefix, false);
    }

    size_t budget_;
    std::vector<Site> &sites_;
    std::vector<int> path_;
};

// Looks at direct fields only. A message that holds itself does not count as held, so that a
// recursive message can still be the root.
bool holds(const Message &holder, const Message &m) {
    if (&holder == &m) return false;
    for (const Item &item : holder.items)
        if (held_message(item) == &m) return true;
    return false;
}

}  // namespace

bool build_sites(const Message &root, const std::string &protocol, size_t max_fields,
                 std::vector<Site> *sites) {
    sites->clear();
    // The root is the first site added, so success is index 0 and running out of budget is -1. On
    // false the vector may hold part of the tree.
    return SiteBuilder(max_fields, sites).expand(root, protocol, false) == 0;
}

// The result points into the schema, which must outlive it.
const Message *root_message(const schema::Schema &schema, const std::string &name, std::string *error) {
    // A given name is looked for in every file of the schema, and the first match wins; without a
    // name only the main file's messages are candidates.
    if (!name.empty()) {
        for (const auto &file : schema.files)
            for (const auto &m : file->messages)
                if (m->name == name) return m.get();
        *error = "the schema has no message '" + name + "'";
        return nullptr;
    }
    const auto &messages = schema.main->messages;
    std::vector<const Message *> roots;
    std::string names;
    for (const auto &m : messages) {
        bool held = false;
        // A root is a message that no other message of the main file holds. Two messages that hold
        // each other leave no root, which ends in the same error as several roots.
        for (const auto &other : messages) held = held || holds(*other, *m);
        if (!held) roots.push_back(m.get());
        names += (names.empty() ? "" : ", ") + m->name;
    }
    if (roots.size() == 1) return roots.front();
    *error = messages.empty() ? "the schema has no messages"
                              : "the schema has several messages (" + names + "): name the root with --message";
    return nullptr;
}

// Makes a name that starts with a letter: "My-Proto" becomes "my_proto", "9p" becomes "tlv_9p",
// and an empty stem "tlv_".
std::string protocol_name(const std::string &stem) {
    std::string out;
    for (char c : stem) {
        // The <cctype> functions are undefined for negative values other than EOF, which a plain
        // char above 127 can be.
        const unsigned char u = static_cast<unsigned char>(c);
        out += std::isalnum(u) != 0 ? static_cast<char>(std::tolower(u)) : '_';
    }
    if (out.empty() || std::isalpha(static_cast<unsigned char>(out[0])) == 0) out = "tlv_" + out;
    return out;
}

}  // namespace tlv::tlvc
