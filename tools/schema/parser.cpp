// SPDX-License-Identifier: MIT
// Grammar (tlv-schema(5)):
//   file     = { package | import | message }      (one package at most)
//   package  = "package" NAME ";"
//   import   = "import" STRING ";"
//   message  = "message" NAME [ "[" option { "," option } "]" ] "{" { member } "}"
//   member   = reserved | group | field
//   reserved = "reserved" range { "," range } ";"        range = NUMBER [ "to" NUMBER ]
//   group    = "group" NAME "=" NUMBER [ options ] "{" { type NAME [ options ] ";" } "}"
//   field    = type NAME [ "[" [ NUMBER ] "]" ] "=" NUMBER [ options ] ";"
//   type     = SCALAR | "bytes" "[" NUMBER "]" | "string" "[" NUMBER "]" | NAME
//   option   = "host" | "network" | "init" "(" NAME ")"
//            | "user" "(" NAME "," NAME "," NAME ")" | "display" "(" NAME ")"
// (a group member takes only display)
// Doc comments ("///") attach to the message, group or field that follows,
// or to the declaration on whose line they stand ("u8 a = 1; /// doc").
#include "parser.hpp"

#include "lexer.hpp"

namespace tlv::schema {

namespace {

// Thrown to leave a declaration after its error has been reported.
struct SyntaxError {};

// Builds a SchemaFile from the token list by recursive descent, with one method per grammar rule
// and a single token of lookahead. Each method consumes its tokens through take() and the expect
// methods, which report an error and throw SyntaxError when the next token does not fit. file(),
// message() and group() catch it, skip to a point where parsing can resume and go on, so one run
// can report several errors. Message types are recorded by name only, without being looked up
// here.
class Parser {
public:
    Parser(std::vector<Lexeme> tokens, SchemaFile &out, Diagnostics &d)
        : tokens_(std::move(tokens)), out_(out), diagnostics_(d) {}

    void file() {
        while (!at(Token::end)) {
            std::vector<std::string> doc = docs();
            // Doc comments with no declaration after them are dropped at the end of the file.
            if (at(Token::end)) break;
            try {
                if (at_name("import")) {
                    import();
                } else if (at_name("package")) {
                    package();
                } else if (at_name("message")) {
                    // Only a message keeps the doc comments gathered above; those before an import
                    // or a package are discarded.
                    message(std::move(doc));
                } else {
                    fail("expected 'message', 'import' or 'package'");
                }
            } catch (const SyntaxError &) {
                // Parsing still advances after an error: a declaration has taken its keyword
                // before it can fail, and any other token is skipped here.
                skip_to_top_level();
            }
        }
    }

private:
    // ---- tokens ----
    const Lexeme &peek() const { return tokens_[pos_]; }
    bool at(Token kind) const { return peek().kind == kind; }
    bool at_punct(const char *p) const { return at(Token::punct) && peek().text == p; }
    bool at_name(const char *n) const { return at(Token::name) && peek().text == n; }
    // The end token is returned but never passed, so peek() stays within the list however often
    // this is called. The reference points into `tokens_`, which does not change after
    // construction, so it outlives later calls.
    const Lexeme &take() {
        const Lexeme &t = tokens_[pos_];
        if (t.kind != Token::end) ++pos_;
        last_line_ = t.where.line;
        return t;
    }
    // The doc comments on the line of the token taken last: they document
    // the declaration that stands there.
    void same_line_docs(std::vector<std::string> &doc) {
        const int line = last_line_;
        while (at(Token::doc) && peek().where.line == line) doc.push_back(take().text);
    }
    // Reports at the next token, the one that did not fit; fail_at() is for errors about something
    // already taken.
    [[noreturn]] void fail(const std::string &message) { fail_at(peek().where, message); }
    [[noreturn]] void fail_at(const Location &where, const std::string &message) {
        diagnostics_.error(where, message);
        throw SyntaxError{};
    }
    std::string found() const {
        switch (peek().kind) {
        case Token::end: return "end of file";
        case Token::name: return "'" + peek().text + "'";
        case Token::number: return "number " + peek().text;
        case Token::string: return "a string";
        case Token::doc: return "a doc comment";
        case Token::punct: return "'" + peek().text + "'";
        }
        return "";
    }
    void expect(const char *punct, const char *context) {
        if (!at_punct(punct))
            fail(std::string("expected '") + punct + "' " + context + ", found " + found());
        take();
    }
    const Lexeme &expect_name(const char *what) {
        if (!at(Token::name)) fail(std::string("expected ") + what + ", found " + found());
        return take();
    }
    const Lexeme &expect_number(const char *what) {
        if (!at(Token::number)) fail(std::string("expected ") + what + ", found " + found());
        const Lexeme &t = take();
        // The number has been taken by now, so its own location is passed instead of that of the
        // token after it.
        if (t.too_big) fail_at(t.where, std::string(what) + " is too large");
        return t;
    }
    std::vector<std::string> docs() {
        std::vector<std::string> doc;
        while (at(Token::doc)) doc.push_back(take().text);
        return doc;
    }

    // ---- recovery ----
    void skip_to_top_level() {
        while (!at(Token::end) && !at_name("message") && !at_name("import") && !at_name("package")) take();
    }
    // Skips the rest of a member: up to and including ';', or up to '}'.
    void skip_member() {
        // Counts the braces opened while skipping, so that a faulty group header such as "group g
        // = x { u8 a; u8 b; }" is skipped as a whole and not just up to its first ';'.
        int depth = 0;
        while (!at(Token::end)) {
            if (at_punct("{")) ++depth;
            if (at_punct("}")) {
                // This brace closes the enclosing message or group, so it is left for the caller's
                // loop to see.
                if (depth == 0) return;
                --depth;
                take();
                // A ';' directly after the closing brace is taken as well, so that it does not
                // start another error.
                if (depth == 0 && at_punct(";")) take();
                if (depth == 0) return;
                continue;
            }
            if (at_punct(";") && depth == 0) {
                take();
                return;
            }
            take();
        }
    }

    // ---- declarations ----
    void import() {
        const Location where = take().where;
        if (!at(Token::string)) fail("expected the imported file's name in quotes, found " + found());
        Import imp;
        imp.path = take().text;
        imp.where = where;
        expect(";", "after the import");
        out_.imports.push_back(std::move(imp));
    }

    void package() {
        // The keyword's location is kept for the error about a second package, while the file
        // records that of the name. After such an error the first package stays in force.
        const Location where = take().where;
        const Lexeme &name = expect_name("the package's name");
        if (!out_.package.empty())
            fail_at(where, "package already declared at line " + std::to_string(out_.package_where.line));
        out_.package = name.text;
        out_.package_where = name.where;
        expect(";", "after the package");
    }

    void message(std::vector<std::string> doc) {
        take();
        auto m = std::make_unique<Message>();
        m->doc = std::move(doc);
        // Read before the name is taken, so that the location is the name's own.
        m->where = peek().where;
        m->name = expect_name("the message's name").text;
        // A plain pointer back to the file, so the SchemaFile must stay at its address as long as
        // its messages are used.
        m->file = &out_;
        // An error in the name, the options or the opening brace leaves this method before the
        // message is stored, so the whole message is dropped. Errors inside the body lose only the
        // member concerned.
        if (at_punct("[")) message_options(*m);
        expect("{", "to open the message");
        // A doc comment after the opening brace on the same line belongs to the message, not to
        // its first member.
        same_line_docs(m->doc);
        while (!at_punct("}") && !at(Token::end)) {
            try {
                member(*m);
            } catch (const SyntaxError &) {
                // Recorded so that later stages can tell that the list of items may be incomplete.
                m->syntax_errors = true;
                skip_member();
            }
        }
        if (!at_punct("}")) {
            // Reported without throwing, so that a message cut off by the end of the file is still
            // stored with the members read so far.
            diagnostics_.error(peek().where, "expected '}' to close message '" + m->name + "'");
        } else {
            take();
        }
        out_.messages.push_back(std::move(m));
    }

    // Reads the bracketed list, at least one option long. A later byte order replaces an earlier
    // one, and a comma must be followed by another option, so "[host,]" is an error.
    void message_options(Message &m) {
        take();
        for (;;) {
            const Lexeme &o = expect_name("a message option (host, network, init)");
            if (o.text == "host") m.order = Order::host;
            else if (o.text == "network") m.order = Order::network;
            else if (o.text == "init") {
                // Copied, because the vector returned is a temporary and a reference into it would
                // dangle after this statement.
                const Lexeme n = parenthesised_names(1, "init")[0];
                m.init = n.text;
                m.init_where = n.where;
            }
            else fail_at(o.where, "unknown message option '" + o.text + "'");
            if (!at_punct(",")) break;
            take();
        }
        expect("]", "after the message's options");
    }

    // Requires exactly `n` names: with 3, "(a, b)" fails at the closing parenthesis, where a comma
    // is expected.
    std::vector<Lexeme> parenthesised_names(int n, const char *option) {
        expect("(", (std::string("after '") + option + "'").c_str());
        std::vector<Lexeme> names;
        for (int i = 0; i < n; ++i) {
            if (i > 0) expect(",", "between the callbacks");
            names.push_back(expect_name("a C function's name"));
        }
        expect(")", (std::string("to close '") + option + "'").c_str());
        return names;
    }

    void member(Message &m) {
        std::vector<std::string> doc = docs();
        // Doc comments before the closing brace have nothing to describe and are dropped; the loop
        // in message() then sees the brace.
        if (at_punct("}")) return;
        // "reserved" and "group" are tested before types, so a message with one of these names
        // cannot be the type of a field here.
        if (at_name("reserved")) {
            reserved(m);
            // These must still be consumed, or they would be taken as the doc comment of the next
            // member.
            std::vector<std::string> ignored;  // nothing in the output to document
            same_line_docs(ignored);
            return;
        }
        if (at_name("group")) {
            Group g;
            g.doc = std::move(doc);
            group(g);
            same_line_docs(g.doc);  // after its closing brace
            m.items.emplace_back(std::move(g));
        } else {
            Field f;
            field(f, true);
            f.doc = std::move(doc);
            // Called after the doc comments above the field are stored, so the one on its line is
            // appended last. It relies on field() having just taken the ';', whose line is the one
            // compared.
            same_line_docs(f.doc);
            m.items.emplace_back(std::move(f));
        }
    }

    void reserved(Message &m) {
        take();
        for (;;) {
            Reserved r;
            r.where = peek().where;
            // A single number is a range of one: "reserved 5, 8 to 10;" gives 5 to 5 and 8 to 10.
            // Ranges stored before an error further on are kept.
            r.low = r.high = expect_number("a reserved type number").number;
            if (at_name("to")) {
                take();
                r.high = expect_number("the range's last number").number;
                if (r.high < r.low) fail_at(r.where, "reserved range ends before it starts");
            }
            m.reserved.push_back(r);
            if (!at_punct(",")) break;
            take();
        }
        expect(";", "after the reserved numbers");
    }

    void group(Group &g) {
        take();
        g.where = peek().where;
        g.name = expect_name("the group's name").text;
        expect("=", "before the group's type number");
        g.number_where = peek().where;
        g.number = expect_number("the group's type number").number;
        if (at_punct("[")) {
            // A scratch field lets a group share the option parser of fields; the options a group
            // cannot have are then refused and only the byte order is copied.
            Field options;
            field_options(options);
            if (options.user) fail_at(options.user_where, "a group cannot be user-defined");
            if (options.display != Display::plain)
                fail_at(options.display_where, "a group has no display of its own; give it to its members");
            g.order = options.order;
        }
        expect("{", "to open the group");
        same_line_docs(g.doc);
        while (!at_punct("}") && !at(Token::end)) {
            std::vector<std::string> doc = docs();
            if (at_punct("}")) break;
            // A faulty member is skipped on its own, and the rest of the group is still read.
            try {
                Field f;
                field(f, false);
                f.doc = std::move(doc);
                same_line_docs(f.doc);
                // Members have no number of their own in the schema, so each gets its group's
                // number and location.
                f.number = g.number;
                f.number_where = g.number_where;
                g.members.push_back(std::move(f));
            } catch (const SyntaxError &) {
                skip_member();
            }
        }
        // Fails only at the end of the file; the exception then keeps member() from adding the
        // unfinished group.
        expect("}", "to close the group");
    }

    // Tries "bytes" and "string", then the scalar names, and takes anything else as a message's
    // name. Nothing is looked up, so a message may be used before it is declared, and an unknown
    // name is no error here.
    void type(TypeRef &t) {
        t.where = peek().where;
        const Lexeme &n = expect_name("a type");
        if (n.text == "bytes" || n.text == "string") {
            t.kind = n.text == "bytes" ? TypeRef::Kind::bytes : TypeRef::Kind::string;
            expect("[", ("after '" + n.text + "'").c_str());
            t.size = expect_number("the size").number;
            expect("]", "after the size");
        } else if (scalar_from_name(n.text, &t.scalar)) {
            t.kind = TypeRef::Kind::scalar;
        } else {
            t.kind = TypeRef::Kind::message;
            t.message_name = n.text;
        }
    }

    // A field; `numbered` is false for a group member (no array or number,
    // and of the options only display).
    void field(Field &f, bool numbered) {
        // Brackets mean different things by position. In "bytes[4] mac[2] = 3 [host];" the first,
        // read by type(), give size 4, the second capacity 2, and those after the number hold
        // options.
        type(f.type);
        f.where = peek().where;
        f.name = expect_name("the field's name").text;
        if (numbered && at_punct("[")) {
            take();
            // Empty brackets make a variable array, whose capacity stays 0.
            if (at_punct("]")) {
                f.repeat = Repeat::variable;
            } else {
                f.repeat = Repeat::fixed;
                f.capacity = expect_number("the array's capacity").number;
            }
            expect("]", "after the array's capacity");
        }
        if (numbered) {
            expect("=", "before the field's type number");
            f.number_where = peek().where;
            f.number = expect_number("the field's type number").number;
            // For a group member no array brackets are looked for, so a '[' after its name starts
            // the options in the branch below.
            if (at_punct("[")) field_options(f);
        } else if (at_punct("[")) {
            field_options(f);
            if (f.user || f.order != Order::inherit) {  // reported, the member kept without them
                diagnostics_.error(f.user ? f.user_where : f.order_where,
                                   "a group member takes no option but display; its group has the byte order");
                // Both are reset so that later stages see an ordinary member, which still takes
                // the group's byte order.
                f.user = false;
                f.order = Order::inherit;
            }
        }
        expect(";", numbered ? "after the field" : "after the group member");
    }

    void field_options(Field &f) {
        take();
        for (;;) {
            const Lexeme &o = expect_name("a field option (host, network, user, display)");
            if (o.text == "host" || o.text == "network") {
                f.order = o.text == "host" ? Order::host : Order::network;
                f.order_where = o.where;
            } else if (o.text == "user") {
                const std::vector<Lexeme> n = parenthesised_names(3, "user");
                f.user = true;
                f.user_where = o.where;
                // The order of the names is fixed: to_tlv, from_tlv, length. Each keeps its own
                // location for later messages.
                f.callbacks = Callbacks{n[0].text, n[1].text, n[2].text, n[0].where, n[1].where, n[2].where};
            } else if (o.text == "display") {
                f.display_where = o.where;
                display(f);
            } else {
                fail_at(o.where, "unknown field option '" + o.text + "'");
            }
            if (!at_punct(",")) break;
            take();
        }
        expect("]", "after the field's options");
    }

    // "(ipv4)" after "display".
    void display(Field &f) {
        expect("(", "after 'display'");
        const Lexeme &n = expect_name((std::string("a display (") + display_names() + ")").c_str());
        // Writes the display straight into the field; an unknown name fails, and the message lists
        // the accepted ones.
        if (!display_from_name(n.text, &f.display))
            fail_at(n.where, "unknown display '" + n.text + "' (" + display_names() + ")");
        expect(")", "to close 'display'");
    }

    // Must end with an end token, as tokenize() provides: peek() does no bounds check and the
    // loops stop on that token.
    std::vector<Lexeme> tokens_;
    size_t pos_ = 0;
    // The line of the token taken last, by which same_line_docs() tells a trailing doc comment
    // from one that belongs to the next declaration.
    int last_line_ = 0;
    SchemaFile &out_;
    Diagnostics &diagnostics_;
};

}  // namespace

// Returns nothing: errors are found only in `diagnostics`, and `out` then holds whatever could be
// parsed. The whole text is split into tokens before parsing starts, so errors about characters
// are reported ahead of syntax errors.
void parse(const std::string &path, const std::string &text, SchemaFile &out,
           Diagnostics &diagnostics) {
    out.path = path;
    Parser(tokenize(path, text, diagnostics), out, diagnostics).file();
}

}  // namespace tlv::schema
