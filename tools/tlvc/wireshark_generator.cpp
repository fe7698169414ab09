// SPDX-License-Identifier: MIT
// NAME.lua: the dissector's description of the schema (one Lua table per
// site, each mapping TLV types to what the field is and its filter field),
// then the walk that is the same for every schema.
#include "../schema/wire.hpp"
#include "printer.hpp"
#include "wireshark.hpp"

namespace tlv::tlvc {

using schema::Field;
using schema::Group;
using schema::Item;
using schema::Message;
using schema::Repeat;
using schema::Scalar;
using schema::TypeRef;

namespace {

// Generates the Lua source of a dissector for one schema. generate_wireshark finds the root
// message, lays out its sites and prints a preamble that creates the Lua tables F and S; LuaWriter
// then fills one S entry per site, and the fixed Lua parts follow. For a field, value_shape and
// repeat_of describe how the walk reads it, while proto_field builds the filter field that shows
// it. Sites are numbered from 0 in C++ and from 1 in Lua, so sites[i] is S[i + 1] wherever one is
// named.
std::string lua_string(const std::string &text);

// A field's description: its doc comment, or nil.
std::string blurb_of(const std::vector<std::string> &doc) {
    std::string text;
    for (const std::string &line : doc) text += (text.empty() ? "" : " ") + line;
    // nil goes out bare, as a Lua value, where a quoted "nil" would be shown as the description.
    // The doc lines "Source" and "port" become the one string "Source port".
    return text.empty() ? "nil" : lua_string(text);
}

std::string lua_string(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass the test for
        // control characters below; as unsigned char it is 195.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            out += "\\" + std::to_string(u);
        } else {
            // Bytes from 0x80 up are copied as they are, so UTF-8 text keeps its form.
            out += c;
        }
    }
    return out + "\"";
}

// False for floating-point types too, so value_shape can ask it about any scalar without marking a
// float as signed.
bool is_signed(Scalar s) {
    return s == Scalar::i8 || s == Scalar::i16 || s == Scalar::i32 || s == Scalar::i64;
}

// The ProtoField constructor call of field `f` (its elements, for an
// array) at filter name `abbrev`.
std::string proto_field(const Field &f, const std::string &abbrev) {
    const TypeRef &t = f.type;
    const std::string head = "(" + lua_string(abbrev) + ", " + lua_string(f.name);
    const std::string blurb = blurb_of(f.doc);
    // An address display decides the constructor by itself, before the type is looked at. Hex only
    // changes the base of an integer, so it goes on with plain to the tests by type.
    switch (f.display) {
    case schema::Display::ipv4: return "ProtoField.ipv4" + head + ", " + blurb + ")";
    case schema::Display::ipv6: return "ProtoField.ipv6" + head + ", " + blurb + ")";
    case schema::Display::ether: return "ProtoField.ether" + head + ", " + blurb + ")";
    case schema::Display::hex:
    case schema::Display::plain: break;
    }
    // A user field's layout is known only to its callbacks, so it is shown as bytes whatever its
    // declared type; that is why this test comes before the other types.
    if (f.user || t.kind == TypeRef::Kind::bytes) return "ProtoField.bytes" + head + ", base.NONE, " + blurb + ")";
    if (t.kind == TypeRef::Kind::string) return "ProtoField.string" + head + ", base.ASCII, " + blurb + ")";
    // A message has no value of its own: its tree item is a label under which its fields are
    // placed.
    if (t.kind == TypeRef::Kind::message) return "ProtoField.none" + head + ", " + blurb + ")";
    // Bytes, strings and messages have returned by now, so t.scalar is meaningful from here on.
    if (is_float(t.scalar))
        return std::string(t.scalar == Scalar::f32 ? "ProtoField.float" : "ProtoField.double") + head + ", " +
               blurb + ")";
    // The constructor's name carries the width in bits: an unsigned scalar of 2 bytes with hex
    // display gives ProtoField.uint16 with base.HEX. The two nils after the base skip the value
    // names and the bit mask, to reach the description.
    const std::string bits = std::to_string(8 * schema::scalar_size(t.scalar));
    const char *base = f.display == schema::Display::hex ? "base.HEX" : "base.DEC";
    return std::string("ProtoField.") + (is_signed(t.scalar) ? "int" : "uint") + bits + head + ", " + base +
           ", nil, nil, " + blurb + ")";
}

// What the walk needs to read and show a value of field `f`: its kind,
// size and, when not plain, its display.
std::string value_shape(const Field &f) {
    const TypeRef &t = f.type;
    const std::string display = f.display == schema::Display::plain
                                    ? ""
                                    : std::string(", display = \"") + schema::display_name(f.display) + "\"";
    // Comes before the switch so that a user field gets neither size nor display from its declared
    // type.
    if (f.user) return "kind = \"user\"";
    switch (t.kind) {
    case TypeRef::Kind::bytes: return "kind = \"bytes\", size = " + std::to_string(t.size) + display;
    case TypeRef::Kind::string: return "kind = \"string\", size = " + std::to_string(t.size);
    // Only the name is given here; the link to the message's own fields is the site that
    // LuaWriter::field adds.
    case TypeRef::Kind::message: return "kind = \"message\", message = " + lua_string(t.message->name);
    case TypeRef::Kind::scalar: break;
    }
    // A signed scalar of 4 bytes gives: kind = "int", size = 4, signed = true. The order of its
    // bytes is not part of the shape; the caller adds it, or the group gives it for its members.
    return std::string("kind = \"") + (is_float(t.scalar) ? "float" : "int") +
           "\", size = " + std::to_string(schema::scalar_size(t.scalar)) +
           (is_signed(t.scalar) ? ", signed = true" : "") + display;
}

// For an array, the shape describes one element and this part says how the elements repeat. Only a
// fixed array has a capacity to state.
std::string repeat_of(const Field &f) {
    switch (f.repeat) {
    case Repeat::fixed: return "rep = \"fixed\", capacity = " + std::to_string(f.capacity);
    case Repeat::variable: return "rep = \"variable\"";
    case Repeat::one: break;
    }
    return "rep = \"one\"";
}

// The filter-name segment of the dissector's own fields (count words,
// raw elements, expert infos): "tlv", unless the root has a field of that
// name.
std::string reserved_segment(const Message &root) {
    // Only the root's items can clash, because this segment stands directly under the protocol
    // name, as they do; fields deeper down have longer paths. With root items "tlv" and "tlv_" the
    // result is "tlv__". The loop ends because the segment grows in each further round and the
    // items are finite.
    std::string segment = "tlv";
    for (bool taken = true; taken;) {
        taken = false;
        for (const Item &item : root.items)
            taken = taken || item.name() == segment;
        if (taken) segment += "_";
    }
    return segment;
}

// Writes the S entries. It keeps references to the printer and the sites, so both must outlive it,
// and the vector must not change while it is in use.
class LuaWriter {
public:
    LuaWriter(Printer &p, const std::vector<Site> &sites) : p_(p), sites_(sites) {}

    void site(size_t id) {
        const Site &s = sites_[id];
        const Message &m = *s.message;
        const std::string at = "S[" + std::to_string(id + 1) + "]";
        // An order other than host, an unstated one included, is written as net = true.
        p_.print("\n-- $prefix$: message $name$\n"
                 "$at$.message = $message$\n"
                 "$at$.net = $net$\n",
                 {{"prefix", s.prefix},
                  {"name", m.name},
                  {"at", at},
                  {"message", lua_string(m.name)},
                  {"net", m.order == schema::Order::host ? "false" : "true"}});
        // children runs parallel to items, so the same index serves both. A group has no site of
        // its own, and its branch does not read the index.
        for (size_t i = 0; i < m.items.size(); ++i) {
            const Item &item = m.items[i];
            if (item.is_group()) group(at, s.prefix, m, item.group());
            else field(at, s.prefix, m, item.field(), s.children[i]);
        }
    }

private:
    void field(const std::string &at, const std::string &prefix, const Message &m, const Field &f, int child) {
        // Byte order is stated only where the bytes form one number. Bytes, strings, messages and
        // user fields get no net key at all, rather than a false one.
        const bool ordered = f.type.kind == TypeRef::Kind::scalar && !f.user;
        // The net and site parts bring their own leading comma, so an absent one leaves no gap in
        // the Lua table. A field "port" of type 3 at prefix "flow.src" in S[2] becomes
        // S[2].by_type[3] with the filter name "flow.src.port"; a child of 4 would add site =
        // S[5].
        p_.print("$at$.by_type[$type$] = {name = $name$, $shape$, $repeat$$net$$site$,\n"
                 "    field = field($field$)}\n",
                 {{"at", at},
                  {"type", std::to_string(f.number)},
                  {"name", lua_string(f.name)},
                  {"shape", value_shape(f)},
                  {"repeat", repeat_of(f)},
                  {"net", !ordered ? "" : schema::travels_in_network_order(m, f) ? ", net = true" : ", net = false"},
                  {"site", child >= 0 ? ", site = S[" + std::to_string(child + 1) + "]" : ""},
                  {"field", proto_field(f, prefix + "." + f.name)}});
    }

    // A group is one TLV holding several values, so only the group has a type number and a key in
    // by_type. Its members form a plain list in declaration order, and its length and byte order
    // are given once for all of them.
    void group(const std::string &at, const std::string &prefix, const Message &m, const Group &g) {
        const std::string abbrev = prefix + "." + g.name;
        p_.print("$at$.by_type[$type$] = {name = $name$, kind = \"group\", rep = \"one\", length = $length$, "
                 "net = $net$,\n"
                 "    field = field(ProtoField.none($abbrev$, $name$, $blurb$)),\n"
                 "    members = {\n",
                 {{"at", at},
                  {"type", std::to_string(g.number)},
                  {"name", lua_string(g.name)},
                  {"length", std::to_string(schema::group_bytes(g))},
                  {"net", schema::group_in_network_order(m, g) ? "true" : "false"},
                  {"abbrev", lua_string(abbrev)},
                  {"blurb", blurb_of(g.doc)}});
        // The members' filter names hang below the group's: prefix "flow", group "times" and
        // member "start" give "flow.times.start".
        for (const Field &member : g.members)
            p_.print("        {name = $name$, $shape$, field = field($field$)},\n",
                     {{"name", lua_string(member.name)},
                      {"shape", value_shape(member)},
                      {"field", proto_field(member, abbrev + "." + member.name)}});
        p_.print("    }}\n");
    }

    Printer &p_;
    const std::vector<Site> &sites_;
};

// The protocol's description, unique among the dissectors of one schema:
// the protocol name too when it is not the file's.
std::string title(const Message &root, const std::string &stem, const std::string &protocol) {
    // For the stem "flow" and a root named Flow, the protocol "flow" gives "Flow records
    // (flow.tlv)", and "flow2" gives "Flow records (flow.tlv, flow2)".
    const std::string renamed = protocol == protocol_name(stem) ? "" : ", " + protocol;
    return root.name + " records (" + stem + ".tlv" + renamed + ")";
}

// A Lua list of the port numbers: {5000, 5001}, or {} when none were given, so the constant in the
// script is a table in either case.
std::string ports(const std::vector<unsigned> &list) {
    std::string out = "{";
    for (size_t i = 0; i < list.size(); ++i) out += (i == 0 ? "" : ", ") + std::to_string(list[i]);
    return out + "}";
}

}  // namespace

// Writes *lua only on success; on the other results it is left as it was, and the reason is in
// *error.
WiresharkResult generate_wireshark(const schema::Schema &schema, const WiresharkOptions &options, std::string *lua,
                                   std::string *error) {
    const Message *root = root_message(schema, options.message, error);
    if (root == nullptr) return WiresharkResult::no_root;
    // A protocol name from the options is used as it stands; only the one derived from the file's
    // stem goes through protocol_name.
    const std::string protocol = options.protocol.empty() ? protocol_name(schema.main->stem) : options.protocol;
    std::vector<Site> sites;
    // Checked before anything is printed, so a schema with too many paths costs no output.
    if (!build_sites(*root, protocol, kMaxDissectorFields, &sites)) {
        *error = "message '" + root->name + "' reaches its messages at too many paths: the dissector would need more than " +
                 std::to_string(kMaxDissectorFields) + " filter fields";
        return WiresharkResult::too_many_fields;
    }
    Printer p;
    // field() records a filter field in F and returns it, so the constructor calls can sit inside
    // the site tables and still be collected. The S tables are all created before one is filled: a
    // site may refer to a later one, or to itself in a recursive message, and finds a table there
    // instead of nil.
    p.print("-- Wireshark dissector for the records of $stem$.tlv (message $root$), written by tlvc.\n"
            "-- Load it with  tshark -X lua_script:$stem$.lua  or copy it into Wireshark's\n"
            "-- personal Lua plugins folder.  Filter fields: $protocol$.FIELD.MEMBER...\n"
            "\n"
            "local proto = Proto($protocol_string$, $title$)\n"
            "local PROTOCOL = $protocol_string$\n"
            "local RESERVED = $reserved$\n"
            "local UDP_PORTS = $udp$\n"
            "local TCP_PORTS = $tcp$\n"
            "local FRAMED = $framed$  -- records on TCP in frames\n"
            "\n"
            "local F = {}\n"
            "local function field(f)\n"
            "    F[#F + 1] = f\n"
            "    return f\n"
            "end\n"
            "\n"
            "-- Each place a message is reached from the root: its array's byte order\n"
            "-- and, by TLV type, its fields.\n"
            "local S = {}\n"
            "for i = 1, $sites$ do\n"
            "    S[i] = {by_type = {}}\n"
            "end\n",
            {{"stem", schema.main->stem},
             {"root", root->name},
             {"protocol", protocol},
             {"protocol_string", lua_string(protocol)},
             {"title", lua_string(title(*root, schema.main->stem, protocol))},
             {"reserved", lua_string(protocol + "." + reserved_segment(*root))},
             {"udp", ports(options.udp_ports)},
             {"tcp", ports(options.tcp_ports)},
             {"framed", options.framed ? "true" : "false"},
             {"sites", std::to_string(sites.size())}});
    LuaWriter writer(p, sites);
    // Writes the sites in index order, matching the S tables the preamble has just created,
    // sites.size() of them.
    for (size_t i = 0; i < sites.size(); ++i) writer.site(i);
    p.print("\n");
    // The walk, the same for every schema.
    p.raw(wireshark_runtime());
    // Follows the runtime because the frame functions call dissect_array as a local declared
    // before them.
    p.raw(wireshark_frames());
    p.raw(wireshark_dissector());
    *lua = p.text();
    return WiresharkResult::ok;
}

}  // namespace tlv::tlvc
