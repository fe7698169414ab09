// SPDX-License-Identifier: MIT
// What a schema says, as the parser builds it and the checker completes it:
// files, their imports, messages, fields and groups.  The generators read
// only this model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "diagnostics.hpp"

namespace tlv::schema {

struct Message;

enum class Scalar { u8, i8, u16, i16, u32, i32, u64, i64, f32, f64 };

// Byte order of a message's arrays, or of a field's value where it differs.
enum class Order { inherit, network, host };

// The type of a field (of each element, for an array field).
struct TypeRef {
    enum class Kind { scalar, bytes, string, message } kind = Kind::scalar;
    Scalar scalar = Scalar::u8;
    uint64_t size = 0;          // bytes[N], string[N]: N
    std::string message_name;   // Kind::message
    const Message *message = nullptr;  // resolved by the checker
    Location where;
};

enum class Repeat { one, fixed, variable };

// How a tool that shows values (the dissector of tlvc --wireshark) shows a
// field's value: as it is (plain), as an IPv4, IPv6 or Ethernet address
// (bytes[4], bytes[16], bytes[6]) or as a hexadecimal number (an unsigned
// integer).  Nothing on the wire and no generated C depends on it.
enum class Display { plain, ipv4, ipv6, ether, hex };

// The application's callbacks of a user-defined field, in the order
// user(TO_TLV, FROM_TLV, LENGTH) names them, each where its name is written.
struct Callbacks {
    std::string to_tlv, from_tlv, length;
    Location to_tlv_where, from_tlv_where, length_where;
};

struct Field {
    std::vector<std::string> doc;
    std::string name;
    Location where;
    TypeRef type;
    Repeat repeat = Repeat::one;
    uint64_t capacity = 0;  // Repeat::fixed
    uint64_t number = 0;    // TLV type (a group member: its group's)
    Location number_where;
    Order order = Order::inherit;
    Location order_where;   // the [host] or [network] option
    bool user = false;
    Location user_where;    // the user(...) option
    Callbacks callbacks;
    Display display = Display::plain;
    Location display_where;
};

// Fields that travel together in one TLV.
struct Group {
    std::vector<std::string> doc;
    std::string name;
    Location where;
    uint64_t number = 0;
    Location number_where;
    Order order = Order::inherit;
    std::vector<Field> members;
};

// A field or a group, in declaration order (the order of the structure, of
// the table and of the encoded TLVs): one TLV type, one name in the
// structure.
class Item {
public:
    enum class Kind { field, group };

    explicit Item(Field f) : value_(std::move(f)) {}
    explicit Item(Group g) : value_(std::move(g)) {}

    Kind kind() const { return is_group() ? Kind::group : Kind::field; }
    bool is_group() const { return std::holds_alternative<Group>(value_); }

    // The field or the group it is (the other is a programming error).
    const Field &field() const { return std::get<Field>(value_); }
    Field &field() { return std::get<Field>(value_); }
    const Group &group() const { return std::get<Group>(value_); }
    Group &group() { return std::get<Group>(value_); }
    // The field, or null for a group.
    const Field *as_field() const { return std::get_if<Field>(&value_); }

    const std::string &name() const { return is_group() ? group().name : field().name; }
    uint64_t number() const { return is_group() ? group().number : field().number; }
    const Location &where() const { return is_group() ? group().where : field().where; }
    const Location &number_where() const { return is_group() ? group().number_where : field().number_where; }
    const std::vector<std::string> &doc() const { return is_group() ? group().doc : field().doc; }

private:
    std::variant<Field, Group> value_;
};

struct Reserved {
    uint64_t low = 0, high = 0;
    Location where;
};

struct SchemaFile;

struct Message {
    std::vector<std::string> doc;
    std::string name;
    Location where;
    Order order = Order::network;
    std::string init;  // the application's init_fn, or empty
    Location init_where;  // its name in init(...)
    std::vector<Item> items;
    std::vector<Reserved> reserved;
    const SchemaFile *file = nullptr;
    bool syntax_errors = false;  // a member was skipped after an error

    // The name of the structure and the prefix of the generated names: the
    // file's package, if it has one, then the message's name.
    std::string c_name() const;
};

struct Import {
    std::string path;  // as written
    Location where;
    const SchemaFile *file = nullptr;  // resolved by the loader
};

struct SchemaFile {
    std::string path;  // as opened
    std::string stem;  // the file name without directories and ".tlv"
    std::string package;  // "package NAME;": prefixes the C names, the C++ namespace
    Location package_where;
    std::vector<Import> imports;
    std::vector<std::unique_ptr<Message>> messages;
};

// Scalars: the schema's name ("u16"), C type and size.
const char *scalar_name(Scalar s);
const char *c_type(Scalar s);
int scalar_size(Scalar s);
// A type as a schema writes it: "u16", "bytes[4]", "string[16]", "point".
std::string type_name(const TypeRef &t);
bool scalar_from_name(const std::string &name, Scalar *out);

// Displays: the option's name ("ipv4"), and the names of all of them for
// messages ("ipv4, ipv6, ether, hex").
const char *display_name(Display d);
bool display_from_name(const std::string &name, Display *out);
const char *display_names();

}  // namespace tlv::schema
