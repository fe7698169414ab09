// SPDX-License-Identifier: MIT
// tlvc: compiles record schemas into C structures, template tables and
// compiled codecs.
#include <iostream>

#include "compiler.hpp"

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tlv::tlvc::run(args, tlv::schema::read_file, tlv::tlvc::write_file, std::cout, std::cerr);
}
