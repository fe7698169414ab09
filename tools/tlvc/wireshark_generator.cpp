// SPDX-License-Identifier: MIT
// NAME.lua: the dissector's description of the schema (one Lua table per
// site, each mapping TLV types to what the field is and its filter field),
// then the walk that is the same for every schema.
#include <sstream>

#include "../schema/wire.hpp"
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

std::string lua_string(const std::string &text);

// A field's description: its doc comment, or nil.
std::string blurb_of(const std::vector<std::string> &doc) {
    std::string text;
    for (const std::string &line : doc) text += (text.empty() ? "" : " ") + line;
    return text.empty() ? "nil" : lua_string(text);
}

std::string lua_string(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            out += "\\" + std::to_string(u);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool is_float(Scalar s) { return s == Scalar::f32 || s == Scalar::f64; }
bool is_signed(Scalar s) {
    return s == Scalar::i8 || s == Scalar::i16 || s == Scalar::i32 || s == Scalar::i64;
}

// The ProtoField constructor call of field `f` (its elements, for an
// array) at filter name `abbrev`.
std::string proto_field(const Field &f, const std::string &abbrev) {
    const TypeRef &t = f.type;
    const std::string head = "(" + lua_string(abbrev) + ", " + lua_string(f.name);
    const std::string blurb = blurb_of(f.doc);
    switch (f.display) {
    case schema::Display::ipv4: return "ProtoField.ipv4" + head + ", " + blurb + ")";
    case schema::Display::ipv6: return "ProtoField.ipv6" + head + ", " + blurb + ")";
    case schema::Display::ether: return "ProtoField.ether" + head + ", " + blurb + ")";
    case schema::Display::hex:
    case schema::Display::plain: break;
    }
    if (f.user || t.kind == TypeRef::Kind::bytes) return "ProtoField.bytes" + head + ", base.NONE, " + blurb + ")";
    if (t.kind == TypeRef::Kind::string) return "ProtoField.string" + head + ", base.ASCII, " + blurb + ")";
    if (t.kind == TypeRef::Kind::message) return "ProtoField.none" + head + ", " + blurb + ")";
    if (is_float(t.scalar))
        return std::string(t.scalar == Scalar::f32 ? "ProtoField.float" : "ProtoField.double") + head + ", " +
               blurb + ")";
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
    if (f.user) return "kind = \"user\"";
    switch (t.kind) {
    case TypeRef::Kind::bytes: return "kind = \"bytes\", size = " + std::to_string(t.size) + display;
    case TypeRef::Kind::string: return "kind = \"string\", size = " + std::to_string(t.size);
    case TypeRef::Kind::message: return "kind = \"message\", message = " + lua_string(t.message->name);
    case TypeRef::Kind::scalar: break;
    }
    return std::string("kind = \"") + (is_float(t.scalar) ? "float" : "int") +
           "\", size = " + std::to_string(schema::scalar_size(t.scalar)) +
           (is_signed(t.scalar) ? ", signed = true" : "") + display;
}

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
    std::string segment = "tlv";
    for (bool taken = true; taken;) {
        taken = false;
        for (const Item &item : root.items)
            taken = taken || item.name() == segment;
        if (taken) segment += "_";
    }
    return segment;
}

class LuaWriter {
public:
    LuaWriter(std::ostringstream &out, const std::vector<Site> &sites) : out_(out), sites_(sites) {}

    void site(size_t id) {
        const Site &s = sites_[id];
        const Message &m = *s.message;
        const std::string at = "S[" + std::to_string(id + 1) + "]";
        out_ << "\n-- " << s.prefix << ": message " << m.name << "\n"
             << at << ".message = " << lua_string(m.name) << "\n"
             << at << ".net = " << (m.order == schema::Order::host ? "false" : "true") << "\n";
        for (size_t i = 0; i < m.items.size(); ++i) {
            const Item &item = m.items[i];
            if (item.is_group()) group(at, s.prefix, m, item.group());
            else field(at, s.prefix, m, item.field(), s.children[i]);
        }
    }

private:
    void field(const std::string &at, const std::string &prefix, const Message &m, const Field &f, int child) {
        const std::string abbrev = prefix + "." + f.name;
        out_ << at << ".by_type[" << f.number << "] = {name = " << lua_string(f.name) << ", "
             << value_shape(f) << ", " << repeat_of(f);
        if (f.type.kind == TypeRef::Kind::scalar && !f.user)
            out_ << ", net = " << (schema::travels_in_network_order(m, f) ? "true" : "false");
        if (child >= 0) out_ << ", site = S[" << child + 1 << "]";
        out_ << ",\n    field = field(" << proto_field(f, abbrev) << ")}\n";
    }

    void group(const std::string &at, const std::string &prefix, const Message &m, const Group &g) {
        const std::string abbrev = prefix + "." + g.name;
        const uint64_t length = schema::group_bytes(g);
        out_ << at << ".by_type[" << g.number << "] = {name = " << lua_string(g.name)
             << ", kind = \"group\", rep = \"one\", length = " << length
             << ", net = " << (schema::group_in_network_order(m, g) ? "true" : "false") << ",\n"
             << "    field = field(ProtoField.none(" << lua_string(abbrev) << ", " << lua_string(g.name) << ", "
             << blurb_of(g.doc) << ")),\n    members = {\n";
        for (const Field &member : g.members)
            out_ << "        {name = " << lua_string(member.name) << ", " << value_shape(member)
                 << ", field = field(" << proto_field(member, abbrev + "." + member.name) << ")},\n";
        out_ << "    }}\n";
    }

    std::ostringstream &out_;
    const std::vector<Site> &sites_;
};

// The protocol's description, unique among the dissectors of one schema:
// the protocol name too when it is not the file's.
std::string title(const Message &root, const std::string &stem, const std::string &protocol) {
    const std::string renamed = protocol == protocol_name(stem) ? "" : ", " + protocol;
    return root.name + " records (" + stem + ".tlv" + renamed + ")";
}

std::string ports(const std::vector<unsigned> &list) {
    std::string out = "{";
    for (size_t i = 0; i < list.size(); ++i) out += (i == 0 ? "" : ", ") + std::to_string(list[i]);
    return out + "}";
}

}  // namespace

WiresharkResult generate_wireshark(const schema::Schema &schema, const WiresharkOptions &options, std::string *lua,
                                   std::string *error) {
    const Message *root = root_message(schema, options.message, error);
    if (root == nullptr) return WiresharkResult::no_root;
    const std::string protocol = options.protocol.empty() ? protocol_name(schema.main->stem) : options.protocol;
    std::vector<Site> sites;
    if (!build_sites(*root, protocol, kMaxDissectorFields, &sites)) {
        *error = "message '" + root->name + "' reaches its messages at too many paths: the dissector would need more than " +
                 std::to_string(kMaxDissectorFields) + " filter fields";
        return WiresharkResult::too_many_fields;
    }
    std::ostringstream out;
    out << "-- Wireshark dissector for the records of " << schema.main->stem << ".tlv (message " << root->name
        << "), written by tlvc.\n"
        << "-- Load it with  tshark -X lua_script:" << schema.main->stem << ".lua  or copy it into Wireshark's\n"
        << "-- personal Lua plugins folder.  Filter fields: " << protocol << ".FIELD.MEMBER...\n\n"
        << "local proto = Proto(" << lua_string(protocol) << ", " << lua_string(title(*root, schema.main->stem, protocol))
        << ")\n"
        << "local PROTOCOL = " << lua_string(protocol) << "\n"
        << "local RESERVED = " << lua_string(protocol + "." + reserved_segment(*root)) << "\n"
        << "local UDP_PORTS = " << ports(options.udp_ports) << "\n"
        << "local TCP_PORTS = " << ports(options.tcp_ports) << "\n"
        << "local FRAMED = " << (options.framed ? "true" : "false") << "  -- records on TCP in frames\n\n"
        << "local F = {}\n"
        << "local function field(f)\n    F[#F + 1] = f\n    return f\nend\n\n"
        << "-- Each place a message is reached from the root: its array's byte order\n"
        << "-- and, by TLV type, its fields.\n"
        << "local S = {}\n"
        << "for i = 1, " << sites.size() << " do\n    S[i] = {by_type = {}}\nend\n";
    LuaWriter writer(out, sites);
    for (size_t i = 0; i < sites.size(); ++i) writer.site(i);
    out << "\n" << wireshark_runtime() << wireshark_frames() << wireshark_dissector();
    *lua = out.str();
    return WiresharkResult::ok;
}

}  // namespace tlv::tlvc
