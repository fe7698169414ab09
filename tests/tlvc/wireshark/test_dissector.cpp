// SPDX-License-Identifier: MIT
// The dissectors tlvc --wireshark writes for flow.tlv, loaded into tshark:
// records made by the compiled codecs of the same schema (and damaged ones
// made by hand) go into one capture, tshark dissects it once as JSON, and
// each frame's tree is compared with the values encoded.  A second run
// applies a display filter on a schema field and shows the labels.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <tlv/frame.h>

#include "capture.hpp"
#include "flow.tlv.h"
#include "json_tree.hpp"
#include "support/wire.hpp"

extern "C" {

// cookie[0] is the length of the value, the bytes after it the value.
int32_t cookie_to_tlv(void *source, int32_t, void **value_ptr, int32_t *value_len, uint8_t *) {
    // The value is handed over as a pointer into the structure itself, so nothing is allocated
    // here and the flow has to stay alive while its bytes are copied out. The length byte is
    // capped at 5, the room left behind it in six bytes: a first byte of 3 gives three value
    // bytes, a first byte of 9 gives five.
    uint8_t *cookie = static_cast<flow *>(source)->cookie;
    *value_len = cookie[0] < 6 ? cookie[0] : 5;
    *value_ptr = cookie + 1;
    return TLV_RC_OK;
}

// Accepts whatever arrives and stores none of it. The tests here encode flows and compare tshark's
// view with the source structure, so no decoded cookie is looked at.
int32_t cookie_from_tlv(void *, const void *, int32_t, int32_t) { return TLV_RC_OK; }

// Applies the same cap as cookie_to_tlv, so that both report one length for the same cookie: 3 for
// a first byte of 3, 5 for a first byte of 9. A change to one cap has to be made in the other.
int32_t cookie_length(void *source) {
    const uint8_t *cookie = static_cast<flow *>(source)->cookie;
    return cookie[0] < 6 ? cookie[0] : 5;
}

}  // extern "C"

namespace {

using dissector_test::Capture;
using dissector_test::Expected;
using dissector_test::JsonNode;
using tlvtest::array_of;
using tlvtest::be16;
using tlvtest::be32;
using tlvtest::Bytes;
using tlvtest::concat;
using tlvtest::header;
using tlvtest::tlv;

// The dissectors' ports (tlvc --udp-port, --tcp-port in CMakeLists.txt).
constexpr uint16_t kFlowPort = 5000, kSamplePort = 5001, kNodePort = 5002, kFlowTcpPort = 5003,
                   kStationPort = 5004, kFramedTcpPort = 5005;

// Returns the whole file byte for byte. A file that cannot be opened gives an empty string, not an
// error, so callers look at the exit status first.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Byte blocks in the form tshark's JSON gives them, two lower-case digits per byte with colons
// between: {10, 0, 0, 1} becomes "0a:00:00:01". With n == 0 the result is empty, which is what the
// empty cookie of zeros() needs.
std::string hex(const uint8_t *b, size_t n) {
    std::string out;
    char two[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", b[i]);
        out += (i == 0 ? "" : ":") + std::string(two);
    }
    return out;
}
// For signed fields and those narrow enough to widen without loss; INT64_MIN still fits.
std::string num(long long v) { return std::to_string(v); }
// For unsigned fields of 32 and 64 bits. UINT64_MAX has to come through here, since num() would
// turn it into -1.
std::string unum(unsigned long long v) { return std::to_string(v); }
// %g keeps six significant digits and drops trailing zeros, so 0.5 stays "0.5" and -1234.5 stays
// "-1234.5". A test value that needs more digits would be rounded here, and the comparison would
// then depend on how tshark rounds.
std::string real(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// A string as Wireshark shows it: a byte that does not start or continue
// UTF-8 becomes U+FFFD (only the cases the records hold).
std::string utf8(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte 0xc3 takes the byte after it along unchecked, and i++ steps over that one.
        // For "\xc3\xa9\xff" the first pass copies two bytes and the second sees 0xff. A 0xc3 at
        // the very end has nothing to take and is replaced like any other stray byte.
        if (c == 0xc3 && i + 1 < s.size()) {
            out += s.substr(i++, 2);
        } else {
            // ASCII passes through; the three bytes EF BF BD are U+FFFD in UTF-8.
            out += c < 0x80 ? std::string(1, s[i]) : std::string("\xef\xbf\xbd");
        }
    }
    return out;
}

// Common end of the encode() overloads: checks the codec's result, copies the record out and
// releases the codec's buffer, so callers own nothing but the returned Bytes. The check is an
// EXPECT, so after a failure the test goes on with an empty record.
Bytes encoded(int32_t rc, void *buf, int32_t used) {
    EXPECT_EQ(rc, TLV_RC_OK);
    // On failure the range is empty, so a buf that is still null is not read.
    Bytes out(static_cast<uint8_t *>(buf), static_cast<uint8_t *>(buf) + (rc == TLV_RC_OK ? used : 0));
    if (rc == TLV_RC_OK) tlvu_free(buf, static_cast<uint32_t>(used));
    return out;
}

// ---- flow: every field kind, network order with a [host] field ----

struct FlowCase {
    // Has to stay directly in front of samples: flow_samples_at() gives addresses behind the
    // structure, and those must fall into the array below. A member placed between the two would
    // break that.
    flow f;
    uint32_t samples[4];  // room for the variable array, which follows the structure
};

// Sets the count and fills the elements behind the structure, so the two cannot drift apart.
// `samples` may hold at most four values, the room FlowCase has.
void set_samples(FlowCase &c, const std::vector<uint32_t> &samples) {
    c.f.samples_count = static_cast<int32_t>(samples.size());
    std::memcpy(flow_samples_at(&c.f, 0), samples.data(), samples.size() * sizeof(uint32_t));
}

// Reads element k back from behind the structure, the counterpart of set_samples(); k must be
// below samples_count. Copying the bytes avoids reading the memory through a pointer of another
// type.
uint32_t sample_at(const FlowCase &c, int k) {
    uint32_t v;
    std::memcpy(&v, flow_samples_at_const(&c.f, k), 4);
    return v;
}

// Many values sit where a wrong sign or width would show in the text: negative numbers in the
// signed fields, the extremes of the 64-bit ones, and a packet count above the signed 32-bit
// range. Several tests rely on these numbers, among them source port 53 and hop port 65535 in the
// display filter.
FlowCase every_kind() {
    // Zeroes the whole case first; fields and array elements not set below are compared as zeros.
    FlowCase c{};
    flow &f = c.f;
    f.src = endpoint{{10, 0, 0, 1}, 53};
    f.dst = endpoint{{192, 168, 1, 2}, 4096};
    f.proto = 17;
    f.tos = -5;
    f.vlan = 300;
    f.delta = -2;
    // Beyond 2147483647: read as a signed number it would come out as -294967296.
    f.packets = 4000000000u;
    f.offset = -100000;
    f.octets = UINT64_MAX;
    f.drift = INT64_MIN;
    f.loss = 0.5f;
    f.jitter = -1234.5;
    const uint8_t addr6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(f.addr6, addr6, 16);
    std::strcpy(f.name, "tunnel");
    // Three elements are counted while two are assigned, so marks[2] goes out as 0. The label test
    // looks for exactly that element.
    f.marks_count = 3;
    f.marks[0] = 1;
    f.marks[1] = 65535;
    f.hops_count = 2;
    f.hops[0] = endpoint{{1, 2, 3, 4}, 1};
    f.hops[1] = endpoint{{5, 6, 7, 8}, 65535};
    f.tag.kind = 7;
    // Shown in decimal, as 3735928559, because this field has no hexadecimal display; the id of a
    // station, with the same value, has one.
    f.tag.id = 0xdeadbeef;
    const uint8_t key[3] = {1, 2, 3};
    std::memcpy(f.tag.key, key, 3);
    // The leading 3 is the length and does not travel. The value is aa bb cc, which the JSON shows
    // as "aa:bb:cc" and the label as "aabbcc".
    const uint8_t cookie[6] = {3, 0xaa, 0xbb, 0xcc, 0, 0};
    std::memcpy(f.cookie, cookie, 6);
    f.labels_count = 2;
    std::strcpy(f.labels[0], "\xc3\xa9\xff");  // UTF-8, then a byte that is not
    std::strcpy(f.labels[1], "cdefg");
    // The last value is the largest 32-bit number; it would turn into -1 if the array were shown
    // as signed.
    set_samples(c, {1, 2, 4294967295u});
    return c;
}

// Zeros, empty strings, an empty user value and no samples; src.port is
// not 53 (the filter's test).
FlowCase zeros() {
    // With the array counts at zero no array element is sent at all, so the record has just its 16
    // single fields.
    FlowCase c{};
    c.f.src.port = 80;
    return c;
}

// The lines of an endpoint nested in a flow, under the key `at`. An endpoint is a message of its
// own and so starts with its own element count, two for addr and port. That count appears under
// the name of the outermost protocol, which is why "flow.tlv.count" is fixed here and
// expect_sample() writes its endpoint itself.
void expect_endpoint(Expected &e, const std::string &at, const endpoint &p) {
    e.open(at).field("flow.tlv.count", "2").field(at + ".addr", hex(p.addr, 4)).field(at + ".port", num(p.port));
    e.close();
}

// Builds the text from the same structure that is encoded, so a changed value in every_kind()
// needs no change here. The comparison covers the text as a whole: the order of the calls below
// has to be the order of the elements in the record.
std::string expect_flow(const FlowCase &c) {
    const flow &f = c.f;
    Expected e;
    // Sixteen fields appear once each, and each array element is an element of the record in its
    // own right. every_kind() gives 16 + 3 + 2 + 2 + 3 = 26, zeros() gives 16.
    e.field("flow.tlv.count", num(16 + f.marks_count + f.hops_count + f.labels_count + f.samples_count));
    expect_endpoint(e, "flow.src", f.src);
    expect_endpoint(e, "flow.dst", f.dst);
    e.field("flow.proto", num(f.proto)).field("flow.tos", num(f.tos)).field("flow.vlan", num(f.vlan));
    e.field("flow.delta", num(f.delta)).field("flow.packets", unum(f.packets)).field("flow.offset", num(f.offset));
    e.field("flow.octets", unum(f.octets)).field("flow.drift", num(f.drift));
    e.field("flow.loss", real(f.loss)).field("flow.jitter", real(f.jitter));
    e.field("flow.addr6", hex(f.addr6, 16)).field("flow.name", f.name);
    // An array has no item of its own: its elements repeat the field's key, which is why the JSON
    // is read with repeated keys kept.
    for (int k = 0; k < f.marks_count; ++k) e.field("flow.marks", num(f.marks[k]));
    for (int k = 0; k < f.hops_count; ++k) expect_endpoint(e, "flow.hops", f.hops[k]);
    // Unlike an endpoint, tag has no count line: its members lie one after another without headers
    // of their own.
    e.open("flow.tag").field("flow.tag.kind", num(f.tag.kind)).field("flow.tag.id", unum(f.tag.id));
    e.field("flow.tag.key", hex(f.tag.key, 3)).close();
    // Skips the length byte. This agrees with what cookie_to_tlv sends as long as cookie[0] is at
    // most 5; the cases here use 3 and 0.
    e.field("flow.cookie", hex(f.cookie + 1, f.cookie[0]));
    for (int k = 0; k < f.labels_count; ++k) e.field("flow.labels", utf8(f.labels[k]));
    for (int k = 0; k < f.samples_count; ++k) e.field("flow.samples", unum(sample_at(c, k)));
    return e.text();
}

// Only the address of c.f is passed. The codec finds the samples behind it, so the argument has to
// be a complete FlowCase and not a copy of its flow alone.
Bytes encode(const FlowCase &c) {
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    const int32_t rc = flow_encode_alloc(&c.f, &buf, &len, &used);
    return encoded(rc, buf, used);
}

// ---- sample: a [host] message with a network field and a network nested message ----

sample host_sample() {
    // The bytes within each multi-byte integer differ, so a field read in the wrong order cannot
    // look right: port 0x1234 is 4660, but 13330 with its bytes swapped. In level the sign would
    // be lost too.
    sample s{};
    s.port = 0x1234;
    s.level = -7;
    s.total = 0x0102030405060708ull;
    s.ratio = 0.25;
    s.pair.a = 0xbeef;
    s.pair.b[0] = 9;
    s.pair.b[1] = 8;
    s.peer = endpoint{{127, 0, 0, 1}, 7};
    return s;
}

// Six elements, one per field. pair is a plain group and has no count line, while peer is a nested
// message with a count of its own, named after the outer protocol.
std::string expect_sample(const sample &s) {
    Expected e;
    e.field("sample.tlv.count", "6").field("sample.port", num(s.port)).field("sample.level", num(s.level));
    e.field("sample.total", unum(s.total)).field("sample.ratio", real(s.ratio));
    e.open("sample.pair").field("sample.pair.a", num(s.pair.a)).field("sample.pair.b", hex(s.pair.b, 2)).close();
    e.open("sample.peer").field("sample.tlv.count", "2").field("sample.peer.addr", hex(s.peer.addr, 4));
    e.field("sample.peer.port", num(s.peer.port)).close();
    return e.text();
}

// The same steps as for a flow; the overloads let the tests write encode(x) whatever the message
// is.
Bytes encode(const sample &s) {
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    const int32_t rc = sample_encode_alloc(&s, &buf, &len, &used);
    return encoded(rc, buf, used);
}

// ---- station: values the schema shows as addresses and hex numbers ----

void set(uint8_t *to, std::initializer_list<uint8_t> bytes) { std::memcpy(to, bytes.begin(), bytes.size()); }

// expect_station() spells these values out as literal text, so a value changed here has to be
// changed there too. The address filter test also names several of them.
station some_station() {
    station s{};
    set(s.v4, {192, 0, 2, 1});
    set(s.v6, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    set(s.mac, {0x02, 0x42, 0xac, 0x11, 0x00, 0x02});
    s.flags = 0x0f;
    s.code = 0xbeef;
    s.id = 0xdeadbeef;
    s.key = 0x0123456789abcdefull;
    set(s.plain, {10, 0, 0, 1});
    // Two elements in each of the four arrays, which adds eight elements to the record.
    s.route_count = s.peers_count = s.ids_count = s.keys_count = 2;
    set(s.route[0], {10, 0, 0, 1});
    set(s.route[1], {10, 0, 0, 2});
    set(s.peers[0], {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    set(s.peers[1], {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 198, 51, 100, 7});
    // A small number and the largest one: the first shows whether leading zeros are kept, the
    // second whether the value is treated as unsigned.
    s.ids[0] = 10;
    s.ids[1] = 0xffffffffu;
    s.keys[0] = 2;
    s.keys[1] = UINT64_MAX;
    set(s.port.mac, {0x00, 0x1b, 0x21, 0x3c, 0x4d, 0x5e});
    set(s.port.ip, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    s.port.number = 0x1f90;
    set(s.pair.a, {127, 0, 0, 1});
    s.pair.b = 0x10;
    return s;
}

// The values of some_station(), as Wireshark writes addresses and
// hexadecimal numbers.
std::string expect_station() {
    // Eight single values, four arrays of two, and the groups port and pair: 8 + 8 + 2 = 18
    // elements. The text is written by hand and not computed from the structure, so that the
    // address and number formats are checked against something independent of the helpers above.
    Expected e;
    e.field("station.tlv.count", "18").field("station.v4", "192.0.2.1").field("station.v6", "2001:db8::1");
    e.field("station.mac", "02:42:ac:11:00:02").field("station.flags", "0x0f").field("station.code", "0xbeef");
    e.field("station.id", "0xdeadbeef").field("station.key", "0x0123456789abcdef");
    // The same four bytes as route[0], but shown as a byte block because this field has no address
    // display.
    e.field("station.plain", "0a:00:00:01");
    e.field("station.route", "10.0.0.1").field("station.route", "10.0.0.2");
    e.field("station.peers", "fe80::1").field("station.peers", "::ffff:198.51.100.7");
    // Hexadecimal numbers are padded to the width of their field: two digits for flags, eight for
    // an id, sixteen for a key.
    e.field("station.ids", "0x0000000a").field("station.ids", "0xffffffff");
    e.field("station.keys", "0x0000000000000002").field("station.keys", "0xffffffffffffffff");
    e.open("station.port").field("station.port.mac", "00:1b:21:3c:4d:5e").field("station.port.ip", "::1");
    e.field("station.port.number", "0x1f90").close();
    e.open("station.pair").field("station.pair.a", "127.0.0.1").field("station.pair.b", "0x00000010").close();
    return e.text();
}

Bytes encode(const station &s) {
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    const int32_t rc = station_encode_alloc(&s, &buf, &len, &used);
    return encoded(rc, buf, used);
}

// ---- node: a chain down to the nesting limit ----

// A chain of `levels` nodes below the first (values 0, 1, ...), encoded.
Bytes chain(int levels) {
    // The nodes of the chain lie next to each other in the vector, each one's single child being
    // the next entry; the encoder is given the first and reaches the others from there. chain(2)
    // makes the values 0, 1, 2 with next_count 1, 1, 0, and chain(0) a lone node.
    std::vector<node> nodes(static_cast<size_t>(levels) + 1);
    for (size_t k = 0; k < nodes.size(); ++k) {
        nodes[k].value = static_cast<int32_t>(k);
        // The last node must count no child, or the encoder would read past the end of the vector.
        nodes[k].next_count = k + 1 < nodes.size() ? 1 : 0;
    }
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    const int32_t rc = node_encode_alloc(nodes.data(), &buf, &len, &used);
    return encoded(rc, buf, used);
}

// The tree of a chain whose first node holds `first` and whose deepest
// levels stop at `levels` below the record; `too_deep`: one more level was
// sent.
std::string expect_chain(int first, int levels, bool too_deep) {
    // Walks down from the record itself, level 0. expect_chain(0, 1, false) gives count 2 and
    // node.value 0, then node.next with count 1 and node.next.value 1 indented under it. The keys
    // stop growing after that: from the second level on, each child is again "node.next.next" and
    // its value "node.next.value".
    Expected e;
    std::string at = "node";
    for (int level = 0; level <= levels; ++level) {
        // A node with a child has two elements, its value and the child. When one more level was
        // sent, the deepest node shown still counts two and still opens an item for the child, so
        // it must not be taken for the last.
        const bool last = level == levels && !too_deep;
        e.field("node.tlv.count", last ? "1" : "2").field(level == 0 ? "node.value" : "node.next.value",
                                                          num(first + level));
        // The items opened so far stay open. That changes nothing, since the depth affects just
        // the lines written later.
        if (last) break;
        at = level == 0 ? "node.next" : "node.next.next";
        e.open(at);
    }
    // Stands inside the item opened for the surplus node, in place of its contents. The limit is
    // written out as 64 here while the caller passes TLVU_MAX_NESTING, so the two have to agree.
    if (too_deep) e.expert("node.tlv.too_deep", "next: nested deeper than 64 levels");
    return e.text();
}

// A node (host order) of `value` with the nodes `next`.
Bytes node_of(int32_t value, std::initializer_list<Bytes> next) {
    // The count word covers the value and one element per child: node_of(0, {x, y}) starts with 3.
    // The children are complete records themselves, so nested calls build trees of a shape that
    // chain() cannot make.
    Bytes out = concat({tlvtest::host(static_cast<uint32_t>(1 + next.size())), tlv(1, tlvtest::host(value), false)});
    for (const Bytes &n : next) out = concat({out, tlv(2, n, false)});
    return out;
}

// Elements of next[] that have elements of their own: the decoder takes
// them only as the array's last element (a chain), and refuses a tree.
struct Tree {
    const char *what;
    Bytes payload;
    // What node_decoded_size() must say about the payload; the test checks it beside the tree, so
    // that the dissector's warning and the decoder's refusal are held together.
    bool refused;
    std::string tree;
};

std::vector<Tree> trees_of_nodes() {
    // Index 0 fits both refused cases: in each, the element with a child is the first of its array
    // and a sibling follows it.
    const std::string refusal = "next[0] has elements of its own and is not the last element: decoding refuses the record";
    std::vector<Tree> out;
    // The root counts three elements, its value and two children. Node 1 has a child of its own
    // and node 3 comes after it, so the warning belongs to node 1 and stands after node 1's
    // contents. Node 3 is still shown in full: the dissector goes on where the decoder gives up.
    out.push_back({"a tree", node_of(0, {node_of(1, {node_of(2, {})}), node_of(3, {})}), true,
                   Expected()
                       .field("node.tlv.count", "3")
                       .field("node.value", "0")
                       .open("node.next")
                       .field("node.tlv.count", "2")
                       .field("node.next.value", "1")
                       .open("node.next.next")
                       .field("node.tlv.count", "1")
                       .field("node.next.value", "2")
                       .close()
                       .expert("node.tlv.tree", refusal)
                       .close()
                       .open("node.next")
                       .field("node.tlv.count", "1")
                       .field("node.next.value", "3")
                       .text()});
    // The grown element is the last of its array: only another field follows.
    out.push_back({"a chain, then a value", concat({tlvtest::host(uint32_t{2}), tlv(2, node_of(1, {node_of(2, {})}), false),
                                                    tlv(1, tlvtest::host(int32_t{0}), false)}),
                   false,
                   Expected()
                       .field("node.tlv.count", "2")
                       .open("node.next")
                       .field("node.tlv.count", "2")
                       .field("node.next.value", "1")
                       .open("node.next.next")
                       .field("node.tlv.count", "1")
                       .field("node.next.value", "2")
                       .close()
                       .close()
                       .field("node.value", "0")
                       .text()});
    // Deeper down: the tree is in the first node's next[].
    out.push_back({"a tree one level down",
                   node_of(0, {node_of(1, {node_of(2, {node_of(3, {})}), node_of(4, {})})}), true,
                   Expected()
                       .field("node.tlv.count", "2")
                       .field("node.value", "0")
                       .open("node.next")
                       .field("node.tlv.count", "3")
                       .field("node.next.value", "1")
                       .open("node.next.next")
                       .field("node.tlv.count", "2")
                       .field("node.next.value", "2")
                       .open("node.next.next")
                       .field("node.tlv.count", "1")
                       .field("node.next.value", "3")
                       .close()
                       .expert("node.tlv.tree", refusal)
                       .close()
                       .open("node.next.next")
                       .field("node.tlv.count", "1")
                       .field("node.next.value", "4")
                       .text()});
    return out;
}

// ---- damaged records, made by hand (network order) ----

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

struct Damage {
    const char *what;
    Bytes payload;
    std::string tree;
};

// No structure stands behind these bytes, so the trees are written out. A complaint sits in one of
// two places: inside an item that was opened, such as flow.tlv.element for a value that cannot be
// shown as its field, or, after below(), under the single line it concerns. In the first case
// open() needs a close() before the next sibling, in the second below() does; at the end of a text
// neither matters.
std::vector<Damage> damaged_records() {
    std::vector<Damage> out;
    // Type 3 is proto and comes through whole. The header after it announces four value bytes and
    // two follow, so the element is shown raw, with its announced length and the bytes that are
    // there.
    out.push_back({"a value cut short", concat({be32(2), tlv(3, {17}), header(7, 4), {1, 2}}),
                   Expected()
                       .field("flow.tlv.count", "2")
                       .field("flow.proto", "17")
                       .open("flow.tlv.element")
                       .field("flow.tlv.type", "7")
                       .field("flow.tlv.length", "4")
                       .field("flow.tlv.value", "01:02")
                       .expert("flow.tlv.truncated", "type 7: 4 value bytes, 2 present")
                       .text()});
    // Three elements are announced and the bytes end cleanly after one. With nothing left over to
    // point at, the complaint goes under the count, ahead of the fields.
    out.push_back({"fewer elements than counted", concat({be32(3), tlv(3, {1})}),
                   Expected()
                       .field("flow.tlv.count", "3")
                       .below()
                       .expert("flow.tlv.truncated", "flow: 3 elements counted, 1 present")
                       .close()
                       .field("flow.proto", "1")
                       .text()});
    // Here two bytes remain, too few for an element header. They are shown as trailing, and the
    // complaint about the count moves under them.
    out.push_back({"a header cut short", concat({be32(2), tlv(3, {1}), {0, 7}}),
                   Expected()
                       .field("flow.tlv.count", "2")
                       .field("flow.proto", "1")
                       .field("flow.tlv.trailing", "00:07")
                       .below()
                       .expert("flow.tlv.truncated", "flow: 2 elements counted, 1 present")
                       .text()});
    // The count word takes four bytes. With two there is no count to show, so the tree starts with
    // the leftover bytes.
    out.push_back({"no room for the count", {0, 0},
                   Expected()
                       .field("flow.tlv.trailing", "00:00")
                       .below()
                       .expert("flow.tlv.truncated", "flow: 2 bytes, too short for the count word")
                       .text()});
    // The count line shows the word as unsigned, 4294967295, while the complaint reads it as -1.
    // Nothing after it is dissected: the proto element that follows leaves no line.
    out.push_back({"a negative count", concat({be32(0xffffffff), tlv(3, {1})}),
                   Expected()
                       .field("flow.tlv.count", "4294967295")
                       .below()
                       .expert("flow.tlv.bad_count", "count -1 is negative")
                       .text()});
    // The reverse of a short record: the one counted element is complete and two bytes are left. A
    // count word decides where the record ends, not the length of the datagram.
    out.push_back({"bytes after the counted elements", concat({be32(1), tlv(3, {1}), {0xaa, 0xbb}}),
                   Expected()
                       .field("flow.tlv.count", "1")
                       .field("flow.proto", "1")
                       .field("flow.tlv.trailing", "aa:bb")
                       .below()
                       .expert("flow.tlv.trailing_bytes", "2 bytes after the 1 elements counted")
                       .text()});
    // Wrong lengths of a scalar, a byte block and a group, a nested array
    // cut short, strings the fields cannot hold, a field twice, a fixed
    // array overfilled and an unknown type, all in one record.
    out.push_back({"wrong values in a whole record",
                   array_of({tlv(7, {1, 2}), tlv(13, {1, 2, 3}), tlv(17, {9, 0, 0, 0, 1}), tlv(1, be32(5)),
                             tlv(14, text("abcdefghijkl")), tlv(19, {'a', 0, 'b'}), tlv(3, {1}), tlv(3, {2}),
                             tlv(15, be16(1)), tlv(15, be16(2)), tlv(15, be16(3)), tlv(15, be16(4)),
                             tlv(99, {1, 2})}),
                   Expected()
                       .field("flow.tlv.count", "13")
                       .open("flow.tlv.element")
                       .field("flow.tlv.type", "7")
                       .field("flow.tlv.length", "2")
                       .field("flow.tlv.value", "01:02")
                       .expert("flow.tlv.wrong_length", "packets: 2 bytes, the field takes 4")
                       .close()
                       .field("flow.addr6", "01:02:03")
                       .below()
                       .expert("flow.tlv.wrong_length", "addr6: 3 bytes, the field takes 16")
                       .close()
                       .open("flow.tag")
                       .expert("flow.tlv.wrong_length", "tag: 5 bytes, its members take 8")
                       .field("flow.tag.kind", "9")
                       .field("flow.tag.id", "1")
                       .close()
                       .open("flow.src")
                       .field("flow.tlv.count", "5")
                       .below()
                       .expert("flow.tlv.truncated", "endpoint: 5 elements counted, 0 present")
                       .close()
                       .close()
                       .field("flow.name", "abcdefghijkl")
                       .below()
                       .expert("flow.tlv.bad_string", "name: 12 bytes, the field holds 11 and its NUL")
                       .close()
                       .field("flow.labels", "a")
                       .below()
                       .expert("_ws.string.trailing_stray_characters", "Trailing stray characters")  // Wireshark's
                       .expert("flow.tlv.bad_string", "labels: a NUL inside the string")
                       .close()
                       .field("flow.proto", "1")
                       .field("flow.proto", "2")
                       .below()
                       .expert("flow.tlv.repeated",
                               "proto received again: decoding keeps the last, strict decoding refuses the record")
                       .close()
                       .field("flow.marks", "1")
                       .field("flow.marks", "2")
                       .field("flow.marks", "3")
                       .field("flow.marks", "4")
                       .below()
                       .expert("flow.tlv.array_full", "marks: element 3 of an array of 3")
                       .close()
                       .open("flow.tlv.element")
                       .field("flow.tlv.type", "99")
                       .field("flow.tlv.length", "2")
                       .field("flow.tlv.value", "01:02")
                       .expert("flow.tlv.unknown_type", "flow has no field of type 99")
                       .text()});
    return out;
}

// ---- records in frames, on TCP ----

Bytes frame_of(const Bytes &record) {
    // The buffer has exactly the size of the header and the record, so a frame that needed more
    // room would fail the check below.
    Bytes out(TLV_FRAME_HEADER_SIZE + record.size());
    uint32_t written = 0;
    EXPECT_EQ(tlv_frame_write(out.data(), static_cast<uint32_t>(out.size()), record.data(),
                              static_cast<uint32_t>(record.size()), &written),
              TLV_RC_OK);
    return out;
}

// Reads a big-endian word; b must hold four bytes from `at` on. The bytes are widened before the
// shift because a uint8_t would be promoted to int, where a top byte of 0x80 or more does not fit
// after a shift by 24.
uint32_t be32_at(const Bytes &b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// Padded to eight digits as the dissector shows check words: 0x1f becomes "0x0000001f".
std::string hex32(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08" PRIx32, v);
    return buf;
}

// A tree of the flow dissector as the framed one (protocol "framed") shows it.
std::string as_framed(const std::string &tree) {
    // Replaces the prefix where a line's key starts, after the indent and an optional "expert ",
    // so "  flow.src.port: 53" becomes "  framed.src.port: 53". Values and messages later in the
    // line keep any "flow" they contain.
    return std::regex_replace(tree, std::regex("(^|\n)( *)(expert )?flow\\."), "$1$2$3framed.");
}

// A stretch of the stream: a frame, or damaged bytes the reader skips.
struct Piece {
    Bytes bytes;
    // True if the library's reader has to return this piece as a frame, false if it has to report
    // it as skipped.
    bool frame;
    std::string tree;
};

// A frame's header is 16 bytes: the sync word, the length at 4, the header check at 8 over the
// eight bytes before it, and the frame check at 12; the record follows. The frame item is closed
// before the record's lines, so these stand beside it and not under it.
Piece good_frame(const FlowCase &c) {
    const Bytes f = frame_of(encode(c));
    Expected e;
    e.open("framed.tlv.frame").field("framed.tlv.frame.sync", "0xf8a7c69b");
    e.field("framed.tlv.frame.length", unum(f.size() - TLV_FRAME_HEADER_SIZE));
    // Computed anew here, while the frame check below is read out of the frame; bad_frame_check()
    // is where that one is calculated.
    e.field("framed.tlv.frame.header_check", hex32(tlv_crc32c(0, f.data(), 8)));
    e.field("framed.tlv.frame.check", hex32(be32_at(f, 12))).close();
    return {f, true, e.text() + as_framed(expect_flow(c))};
}

// The expected view of a stretch that is no frame: its bytes in hex and, under them, the reason
// with their number. For {'a', 'b', 'c'} that is "61:62:63" and "no frame begins here: 3 bytes
// skipped to the next sync word".
Piece skipped(const Bytes &bytes, const std::string &why) {
    const std::string text = why + ": " + std::to_string(bytes.size()) + " bytes skipped to the next sync word";
    return {bytes, false,
            Expected().field("framed.tlv.skipped", hex(bytes.data(), bytes.size())).below().expert("framed.tlv.bad_frame", text).text()};
}

// A frame whose record lost a bit on the way, and bytes after it that
// begin no frame: one stretch to the next valid frame.
Piece bad_frame_check(const FlowCase &c) {
    Bytes f = frame_of(encode(c));
    // One bit in the record's sixth byte. The header stays intact, so its own check passes and the
    // failure is found by the frame check.
    f[TLV_FRAME_HEADER_SIZE + 5] ^= 0x10;
    // The frame check covers the first 12 bytes and the record but not the check word between
    // them, hence two calls, the first result being the start of the second. It has to be computed
    // before the stray bytes are appended, or f.size() - 16 would take them in.
    const uint32_t crc = tlv_crc32c(tlv_crc32c(0, f.data(), 12), f.data() + 16, f.size() - 16);
    f.insert(f.end(), {'x', 'y', 'z'});
    // skipped() gets f with the stray bytes, so its count and hex text cover the damaged frame and
    // "xyz" as one stretch.
    return skipped(f, "frame check failed (the frame says " + hex32(be32_at(f, 12)) + ", its CRC-32C is " +
                          hex32(crc) + ")");
}

Piece bad_header_check(const FlowCase &c) {
    Bytes f = frame_of(encode(c));
    // The stored header check at 8 stays as it was, so it no longer matches the CRC of the first
    // eight bytes. Without a valid length the reader cannot tell where the frame ends and has to
    // look for the next sync word.
    f[6] ^= 0x01;  // the length
    return skipped(f, "header check failed (the header says " + hex32(be32_at(f, 8)) + ", its CRC-32C is " +
                          hex32(tlv_crc32c(0, f.data(), 8)) + ")");
}

// ---- running tshark ----

struct TsharkRun {
    // tshark's exit code, or -1 if the command did not exit normally.
    int status;
    std::string out, err;
};

// Runs tshark over captures built in memory. A test fills a Capture, passes it to tshark() and
// then either compares trees() of the JSON output or searches the text output for labels. The
// scratch directory is shared by the whole suite and each run overwrites the files of the one
// before, so output has to be taken from the returned TsharkRun.
class DissectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time out of each other's files.
        dir_ = ::testing::TempDir() + "tlvc_dissector_" + std::to_string(::getpid());
        ::mkdir(dir_.c_str(), 0700);
        ::mkdir((dir_ + "/config").c_str(), 0700);  // an empty personal configuration
    }
    static void TearDownTestSuite() {
        if (std::getenv("TLVC_DISSECTOR_KEEP") != nullptr) return;  // to look at the capture
        const int removed = std::system(("rm -rf " + dir_).c_str());
        (void)removed;
    }

    // Skipping in SetUp() keeps the test body from running, so a machine without tshark reports
    // skipped tests and not failures.
    void SetUp() override {
        if (std::string(TSHARK).empty() || ::access(TSHARK, X_OK) != 0) GTEST_SKIP() << "tshark is not installed";
    }

    // tshark over `capture` with the dissectors and `args`.
    static TsharkRun tshark(const Capture &capture, const std::string &args) {
        const std::string pcap = dir_ + "/records.pcap", out = dir_ + "/out", err = dir_ + "/err";
        const Bytes file = capture.file();
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before tshark opens it.
        std::ofstream(pcap, std::ios::binary).write(reinterpret_cast<const char *>(file.data()),
                                                     static_cast<std::streamsize>(file.size()));
        // The empty configuration directory keeps the preferences of whoever runs the tests out of
        // the output, and -n turns name resolution off so that addresses and ports stay numeric.
        std::string command = "WIRESHARK_CONFIG_DIR=" + dir_ + "/config " TSHARK " -n -r " + pcap;
        for (const char *message : {"flow", "sample", "node", "station", "framed"})
            command += std::string(" -X lua_script:") + DISSECTOR_DIR + "/" + message + "/flow.lua";
        // Loaded with the others although no test here asks for its protocol; whatever it prints
        // on stderr while loading still reaches the warnings() checks.
        command += std::string(" -X lua_script:") + DISSECTOR_DIR + "/differential/differential.lua";
        command += " " + args + " >" + out + " 2>" + err;
        const int raw = std::system(command.c_str());
        // system() returns a wait status, which has to be unpacked before it can be compared with
        // an exit code. The output files are read after the command has ended, so they are
        // complete.
        return TsharkRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    }

    // Messages on stderr other than the note tshark prints whenever it runs
    // as root (it has no option to leave it out).  Lua scripts still run
    // as root: Debian's init.lua sets run_user_scripts_when_superuser.
    static std::string warnings(const std::string &err) {
        std::string out, line;
        // The added newline ends a last line that has none; without it that line would be gathered
        // but not reported.
        for (char c : err + "\n") {
            if (c != '\n') {
                line += c;
                continue;
            }
            // Empty lines are dropped along with the root note, so a quiet run gives "" and the
            // tests can compare with that.
            if (!line.empty() && line.find("This could be dangerous.") == std::string::npos) out += line + "\n";
            line.clear();
        }
        return out;
    }

    // Each frame's items of `protocol`, in the text form (one string per
    // record in the frame).
    static std::vector<std::vector<std::string>> trees(const std::string &json, const std::string &protocol) {
        // The root's members are the packets in capture order. Each packet gets an entry even if
        // `protocol` does not occur in it, so the entry of frame n is at index n - 1; leaving out
        // empty ones would shift those behind.
        JsonNode root;
        EXPECT_TRUE(dissector_test::parse_json(json, &root));
        std::vector<std::vector<std::string>> out;
        for (const auto &packet : root.members) {
            std::vector<std::string> records;
            const JsonNode *source = packet.second.get("_source");
            // A packet without these members gives an empty list of records, which the callers'
            // size checks then report.
            const JsonNode *layers = source ? source->get("layers") : nullptr;
            if (layers != nullptr) {
                // Several records in one frame repeat the protocol's key among the layers, so
                // get() would see just the first of them.
                for (const JsonNode *layer : layers->all(protocol)) {
                    std::string text;
                    dissector_test::dump(*layer, 0, &text);
                    records.push_back(text);
                }
            }
            out.push_back(records);
        }
        return out;
    }

    static std::string dir_;
};

std::string DissectorTest::dir_;

// Every record of the capture, as tshark dissects it, against what was
// encoded; one tshark run for all.
TEST_F(DissectorTest, ShowsEveryFieldOfEveryRecord) {
    Capture capture;
    struct Want {
        const char *what, *protocol;
        std::string tree;
    };
    // The key is the number capture.udp() returns, counted from 1 as tshark counts frames. Each
    // payload and the tree it must give are entered together, so cases can be added or moved
    // without renumbering.
    std::map<int, Want> expected;  // by frame
    expected[capture.udp(kFlowPort, encode(every_kind()))] = {"every kind", "flow", expect_flow(every_kind())};
    expected[capture.udp(kFlowPort, encode(zeros()))] = {"zeros", "flow", expect_flow(zeros())};
    expected[capture.udp(kSamplePort, encode(host_sample()))] = {"host order", "sample", expect_sample(host_sample())};
    expected[capture.udp(kStationPort, encode(some_station()))] = {"displays", "station", expect_station()};
    // The deepest chain allowed must come through without a complaint; the case after it checks
    // that one level more does not.
    expected[capture.udp(kNodePort, chain(TLVU_MAX_NESTING))] = {"nesting limit", "node",
                                                                 expect_chain(0, TLVU_MAX_NESTING, false)};
    // One level more than the codecs make: the chain inside one more node.
    const Bytes deeper = array_of({tlv(1, tlvtest::host(int32_t{-1}), false), tlv(2, chain(TLVU_MAX_NESTING), false)},
                                  false);
    expected[capture.udp(kNodePort, deeper)] = {"past the limit", "node", expect_chain(-1, TLVU_MAX_NESTING, true)};
    for (const Damage &d : damaged_records()) expected[capture.udp(kFlowPort, d.payload)] = {d.what, "flow", d.tree};
    for (const Tree &t : trees_of_nodes()) {
        int32_t size = 0;  // the decoder's verdict on the same bytes
        // Asks the library about the very bytes that go into the capture, so the refused flag is
        // checked against the decoder and not just against the dissector's text.
        const int32_t rc = node_decoded_size(&size, t.payload.data(), static_cast<int32_t>(t.payload.size()));
        EXPECT_EQ(rc, t.refused ? TLV_RC_ERROR : TLV_RC_OK) << t.what;
        expected[capture.udp(kNodePort, t.payload)] = {t.what, "node", t.tree};
    }

    const TsharkRun run = tshark(capture, "-T json");
    // Fatal, because without a successful run the comparisons below would add one misleading
    // failure per frame.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(warnings(run.err), "");
    // A script that fails while dissecting shows up as text in the packet's tree, so the exit
    // status alone would not reveal it.
    EXPECT_EQ(run.out.find("Lua Error"), std::string::npos);
    for (const auto &[frame, want] : expected) {
        // Parsed anew for each case because the protocol to pick out differs from frame to frame.
        const auto frames = trees(run.out, want.protocol);
        // Guards the index in the next line; it has to be fatal.
        ASSERT_GE(frames.size(), static_cast<size_t>(frame));
        const auto &records = frames[static_cast<size_t>(frame) - 1];
        ASSERT_EQ(records.size(), 1u) << want.what << ": no dissector loaded? (as root, tshark runs Lua scripts "
                                         "only when init.lua sets run_user_scripts_when_superuser)";
        EXPECT_EQ(records[0], want.tree) << want.what;
    }
}

// On TCP, records follow each other: two in one segment, then one split
// across two segments, shown once it is whole.
TEST_F(DissectorTest, ReassemblesRecordsOnAStream) {
    const Bytes a = encode(every_kind()), b = encode(zeros());
    // Cuts the record so that neither segment alone holds it whole.
    const size_t half = b.size() / 2;
    Capture capture;
    // The calls give the order of the stream: this segment carries a, b and the first half of a
    // second b, the next one the rest.
    capture.tcp(kFlowTcpPort, concat({a, b, Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(half))}));
    capture.tcp(kFlowTcpPort, Bytes(b.begin() + static_cast<std::ptrdiff_t>(half), b.end()));

    const TsharkRun run = tshark(capture, "-T json");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(warnings(run.err), "");
    const auto frames = trees(run.out, "flow");
    ASSERT_EQ(frames.size(), 2u);
    // The half record at the end of the first segment is not listed there. It appears with the
    // second segment, whose bytes complete it.
    EXPECT_EQ(frames[0], (std::vector<std::string>{expect_flow(every_kind()), expect_flow(zeros())}));
    EXPECT_EQ(frames[1], std::vector<std::string>{expect_flow(zeros())});
}

// A display filter on a nested field finds the frames whose record holds
// the value; the text tree labels array elements with their index.
TEST_F(DissectorTest, FiltersOnSchemaFieldsAndLabelsArrayElements) {
    Capture capture;
    const int first = capture.udp(kFlowPort, encode(every_kind()));
    capture.udp(kFlowPort, encode(zeros()));
    capture.udp(kSamplePort, encode(host_sample()));
    // The fourth frame of the capture, the third with a flow. The two between must be filtered
    // out: zeros() has source port 80, and a sample has no flow fields.
    const int third = capture.udp(kFlowPort, encode(every_kind()));

    // A comparison on a field that occurs several times holds if one occurrence matches, so
    // hops[1] is enough although hops[0] has port 1. -V prints the details and -O limits them to
    // the flow.
    const TsharkRun run = tshark(capture, "-Y 'flow.src.port == 53 && flow.hops.port == 65535' -O flow -V");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(warnings(run.err), "");
    std::vector<int> shown;
    // The first match may stand at the very start of the output, with no newline before it; the
    // later ones must begin a line, so the word inside a detail line does not count. The number is
    // read from behind the space after "Frame", and atoi() stops at the colon.
    for (size_t at = run.out.find("Frame "); at != std::string::npos; at = run.out.find("\nFrame ", at + 1))
        shown.push_back(std::atoi(run.out.c_str() + run.out.find(' ', at + 1) + 1));
    EXPECT_EQ(shown, (std::vector<int>{first, third}));
    // The labels differ from the JSON on purpose of the check: non-ASCII bytes of a string are
    // written as \x escapes, not as U+FFFD, and the cookie has no colons. marks[2] is the counted
    // element every_kind() leaves at zero.
    for (const char *label : {"marks[0]: 1\n", "marks[2]: 0\n", "hops[1] (endpoint)\n", "labels[1]: \"cdefg\"\n",
                              "labels[0]: \"\\xc3\\xa9\\xff\"\n",
                              "samples[2]: 4294967295\n", "src (endpoint)\n", "cookie: aabbcc\n"})
        EXPECT_NE(run.out.find(label), std::string::npos) << label;
}

// Fields shown as addresses filter as addresses; the labels of array
// elements write them as Wireshark writes the fields it shows itself.
TEST_F(DissectorTest, FiltersOnAddressesAndLabelsThem) {
    // Differs from the wanted station in route[1] alone, so the other conditions of the filter
    // hold for it and the route address has to tell the two apart.
    station other = some_station();
    set(other.route[1], {10, 0, 0, 3});
    Capture capture;
    capture.udp(kStationPort, encode(other));
    const int wanted = capture.udp(kStationPort, encode(some_station()));

    const TsharkRun run = tshark(capture, "-Y 'station.route == 10.0.0.2 && station.port.mac == 00:1b:21:3c:4d:5e "
                                          "&& station.peers == ::ffff:198.51.100.7 && station.id == 0xdeadbeef' "
                                          "-O station -V");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(warnings(run.err), "");
    // The first frame shown must be the wanted one; the colon keeps frame 2 from matching frame
    // 20. The next check rules out a second frame.
    EXPECT_EQ(run.out.find("Frame "), run.out.find("Frame " + std::to_string(wanted) + ":")) << run.out;
    EXPECT_EQ(run.out.find("\nFrame "), std::string::npos) << run.out;
    // The leading blanks fix the depth as well as the text, so a label under the wrong item would
    // not be found.
    for (const char *label : {"    v6: 2001:db8::1\n", "    peers[0]: fe80::1\n", "    peers[1]: ::ffff:198.51.100.7\n",
                              "    route[1]: 10.0.0.2\n", "    id: 0xdeadbeef\n", "    ids[0]: 0x0000000a\n",
                              "    keys[1]: 0xffffffffffffffff\n", "    key: 0x0123456789abcdef\n"})
        EXPECT_NE(run.out.find(label), std::string::npos) << label << run.out;
}

// Framed records on TCP: frames cut across segments are shown once whole,
// damaged frames and stray bytes are marked and skipped to the next valid
// frame, as the library's reader skips them.
TEST_F(DissectorTest, ReadsFramedRecordsOnAStream) {
    // Each damaged piece is followed by a good frame. That makes the end of the skipped stretch
    // the end of the piece; two damaged pieces in a row would be reported as one stretch and no
    // longer match their trees.
    const std::vector<Piece> pieces = {good_frame(every_kind()),       good_frame(zeros()),
                                       bad_frame_check(zeros()),       good_frame(every_kind()),
                                       skipped({'a', 'b', 'c'}, "no frame begins here"),
                                       good_frame(zeros()),            bad_header_check(every_kind()),
                                       good_frame(every_kind())};
    Bytes stream;
    // Offsets just past each piece, used below to place the cuts and to tell in which segment a
    // piece is completed.
    std::vector<size_t> ends;  // of each piece in the stream
    for (const Piece &p : pieces) {
        stream.insert(stream.end(), p.bytes.begin(), p.bytes.end());
        ends.push_back(stream.size());
    }
    // The library's reader finds the same frames and skips the same bytes.
    tlv_frame_reader *reader = nullptr;
    ASSERT_EQ(tlv_frame_reader_open_memory(&reader, stream.data(), stream.size(), 1 << 16), TLV_RC_OK);
    for (const Piece &p : pieces) {
        tlv_frame_item item{};
        const int32_t rc = tlv_frame_reader_next(reader, &item);
        // An error for a damaged stretch does not end the reading: the next call has to return the
        // frame behind it, so the loop stays in step with the pieces.
        EXPECT_EQ(rc, p.frame ? TLV_RC_OK : TLV_RC_ERROR);
        // item.size counts the record without its header, while item.skipped counts all bytes
        // passed over; both must come to the full length of the piece.
        EXPECT_EQ(p.frame ? item.size + TLV_FRAME_HEADER_SIZE : item.skipped, p.bytes.size());
    }
    tlv_frame_item end{};
    // Nothing may be left after the last piece: the end of the stream has a code of its own,
    // distinct from damage.
    EXPECT_EQ(tlv_frame_reader_next(reader, &end), TLV_RC_NOT_FOUND);
    tlv_frame_reader_close(reader);

    // Three segments: the second frame cut in its record, the last one in
    // its header; the damaged stretches each inside one segment.
    const size_t cuts[] = {0, ends[0] + 30, ends[4], ends[6] + 9, stream.size()};
    Capture capture;
    std::vector<std::vector<std::string>> expected(4);
    for (size_t s = 0; s + 1 < sizeof cuts / sizeof cuts[0]; ++s) {
        capture.tcp(kFramedTcpPort, Bytes(stream.begin() + static_cast<std::ptrdiff_t>(cuts[s]),
                                          stream.begin() + static_cast<std::ptrdiff_t>(cuts[s + 1])));
        // A piece is expected in the segment that brings its last byte. An end exactly on a cut
        // belongs to the segment before it: piece 4 ends at ends[4] and goes with pieces 1 to 3
        // into the second segment, pieces 5 and 6 into the third, piece 7 into the last.
        for (size_t k = 0; k < pieces.size(); ++k)
            if (ends[k] > cuts[s] && ends[k] <= cuts[s + 1]) expected[s].push_back(pieces[k].tree);
    }
    const TsharkRun run = tshark(capture, "-T json");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(warnings(run.err), "");
    const auto frames = trees(run.out, "framed");
    // Fatal, since the loop below indexes `expected` by the frames found.
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t s = 0; s < frames.size(); ++s) EXPECT_EQ(frames[s], expected[s]) << "segment " << s + 1;
}

}  // namespace
