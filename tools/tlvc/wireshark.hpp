// SPDX-License-Identifier: MIT
// tlvc --wireshark: a Wireshark Lua dissector for one message of a schema
// (the root) and every message it holds.  Each field is a display-filter
// field named by its path from the root ("flow.src.port"), so the filter
// fields are laid out as a tree of "sites": one per place a message is
// reached.  A message reached again inside itself (a recursive structure)
// gets one more site below its first, which every deeper level shares, so
// the tree stays finite.
#pragma once

#include <string>
#include <vector>

#include "../schema/loader.hpp"
#include "../schema/model.hpp"

namespace tlv::tlvc {

struct WiresharkOptions {
    std::string message;   // the root message; empty: the file's only one no other holds
    std::string protocol;  // the protocol's filter name; empty: from the file name
    std::vector<unsigned> udp_ports, tcp_ports;
    bool framed = false;   // records on TCP travel in frames (<tlv/frame.h>)
};

// One place where a message is reached from the root.
struct Site {
    const schema::Message *message = nullptr;
    std::string prefix;        // the filter name of its fields' parent: "flow.src"
    bool recursion = false;    // reached inside itself: deeper levels share it
    std::vector<int> children; // per item: the site of a message field, else -1
};

// The sites of `root` (sites[0] is the root, at `protocol`); false when
// they would need more than `max_fields` filter fields.
bool build_sites(const schema::Message &root, const std::string &protocol, size_t max_fields,
                 std::vector<Site> *sites);

// The message a dissector starts from: the one named, else the main
// file's only message that no other message of the file holds; nullptr
// (with `error` set) when there is no such message, or several.
const schema::Message *root_message(const schema::Schema &schema, const std::string &name, std::string *error);

// The protocol filter name made from a file stem: lower case, letters,
// digits and '_' only, starting with a letter.
std::string protocol_name(const std::string &stem);

// The most filter fields a dissector gets (a schema that reaches its
// messages at more paths is refused).
constexpr size_t kMaxDissectorFields = 20000;

// NAME.lua for the checked schema.
enum class WiresharkResult { ok, no_root, too_many_fields };
WiresharkResult generate_wireshark(const schema::Schema &schema, const WiresharkOptions &options,
                                   std::string *lua, std::string *error);

// The dissector's options on tlvc's command line that take a value
// (--message, --protocol, --udp-port, --tcp-port): whether `arg` is one,
// and its value (nullptr when the arguments end) parsed into `options`;
// false with `error` set.  (--framed takes none.)
bool is_wireshark_option(const std::string &arg);
bool parse_wireshark_option(const std::string &arg, const std::string *value, WiresharkOptions *options,
                            std::string *error);

// The parts of NAME.lua that are the same for every schema, in this
// order: the walk over the TLV arrays and its checks; the reading of
// frames; the dissector and its registration.
const char *wireshark_runtime();
const char *wireshark_frames();
const char *wireshark_dissector();

}  // namespace tlv::tlvc
