// SPDX-License-Identifier: MIT
// The generators' printer: substitution and indentation.
#include <gtest/gtest.h>

#include <stdexcept>

#include "printer.hpp"

namespace test_printer {
namespace {

using tlv::tlvc::Printer;

// Runs the printer over a table of templates, where $key$ takes its value from a map and each
// indent() adds four spaces, then checks lines built over several calls, nested blocks, and misuse
// that must throw std::logic_error.
struct PrintCase {
    const char *text;
    int depth;  // indent() calls before printing
    const char *expected;
};

class Printing : public ::testing::TestWithParam<PrintCase> {};

TEST_P(Printing, SubstitutesAndIndents) {
    Printer p;
    for (int i = 0; i < GetParam().depth; ++i) p.indent();
    p.print(GetParam().text, {{"name", "route"}, {"two", "a\nb"}, {"none", ""}});
    EXPECT_EQ(p.text(), GetParam().expected);
}

const PrintCase kPrints[] = {
    {"int $name$;\n", 0, "int route;\n"},
    {"$name$_$name$\n", 1, "    route_route\n"},
    {"a\n\nb\n", 2, "        a\n\n        b\n"},  // an empty line gets no spaces
    {"x = $none$1;\n", 1, "    x = 1;\n"},
    {"$two$\n", 1, "    a\nb\n"},  // a value's own lines as they are
    {"cost: 5$$\n", 0, "cost: 5$\n"},
    {"half", 1, "    half"},
};

INSTANTIATE_TEST_SUITE_P(Printer, Printing, ::testing::ValuesIn(kPrints));

TEST(Printer, ALineContinuedOverCallsIsIndentedOnce) {
    Printer p;
    Printer::Block block(p);
    p.print("int ");
    // The line is already open after "int ", so no second indent goes in before x.
    p.print("$v$;\n", {{"v", "x"}});
    {
        Printer::Block inner(p);
        p.print("{\n}\n");
    }
    // Comes out at four spaces, not eight: inner gave its level back when its scope ended.
    p.print("end\n");
    EXPECT_EQ(p.text(), "    int x;\n        {\n        }\n    end\n");
}

TEST(Printer, AMissingValueOrAnUnbalancedOutdentIsTheGeneratorsError) {
    Printer p;
    EXPECT_THROW(p.print("$nothing$"), std::logic_error);
    EXPECT_THROW(p.print("$open"), std::logic_error);
    // p was never indented, so a single outdent() is already one too many.
    EXPECT_THROW(p.outdent(), std::logic_error);
}

}  // namespace
}  // namespace test_printer
