// SPDX-License-Identifier: MIT
// Seeds of fuzz_schema: schemas that use every construct, some with
// errors, and pairs of versions.
#include <string>

#include "tlvc_seeds.hpp"

namespace tlvc_seeds {

// Each text becomes one seed holding exactly its characters. The result is built afresh on every
// call and returned by value, so the caller owns it.
std::vector<std::vector<uint8_t>> inputs() {
    // A comma ends a seed, while adjacent literals without one join into a single text; the
    // parentheses mark the texts written over several literals. A comma lost between two entries
    // would merge two seeds without an error.
    const char *const texts[] = {
        ("// a comment\n/// doc\nmessage point { u16 x = 1; i32 y = 2 [host]; }\n"
         "message m [host, init(f)] {\n  reserved 5, 7 to 9;\n  point p = 1;\n  point q[2] = 2;\n"
         "  group g = 3 [network] { u8 a; bytes[2] b; }\n  bytes[4] u = 4 [user(t, f2, l)];\n"
         "  string[8] s[2] = 6;\n  /* block */ u64 v[] = 10;\n}\n"),
        "package pk;\nmessage stat { u8 a = 1; pk_e e[] = 2; }\nmessage pk_e { u64 v = 1; }\n",
        "message n { i32 v = 1; n c[] = 2; }\nmessage w { u8 t = 1; n tree = 2; }\n",
        "import \"in.tlv\";\nmessage a { u8 x = 70000; u8 x = 1; int y = 2; }\n",
        "message { u8 = ; } message b [bogus] { string[0] s = 1; u8 v[] = 2; u8 w = 3; }\n",
        "message c { c self = 1; } message d { group e = 1 { } }",
        // Two versions for tlvc --compat.
        ("message p { u8 x = 1; }\nmessage m { reserved 3; p a = 1; u16 b[2] = 2; group g = 4 { u8 c; } }\n"
         "%%\nmessage q { u16 x = 1; }\nmessage m [host] { q a = 2; group g = 1 { u8 c; u8 d; } u16 b[] = 3; }\n"),
        "message n { i32 v = 1; string[4] s = 3; n c[] = 2; }\n%%\nmessage n { i32 v = 1; n c[] = 2; }\n",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const char *t : texts) {
        const std::string s(t);
        // The range ends at the string's length, so the terminating zero is not part of the seed:
        // the text "a\n" would give the two bytes 0x61 and 0x0A.
        seeds.emplace_back(s.begin(), s.end());
    }
    return seeds;
}

}  // namespace tlvc_seeds
