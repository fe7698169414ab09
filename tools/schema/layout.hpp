// SPDX-License-Identifier: MIT
// The memory layout of the structures tlvc declares, with each scalar
// aligned to its size: on i386, which aligns 8-byte scalars to 4, a
// structure is no larger and needs no more alignment, so these are the
// bounds of every target (i386, x86-64, armhf, s390x).
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "model.hpp"

namespace tlv::schema {

class Layouts {
public:
    // sizeof the structure (at most kTooLarge: larger sizes saturate).
    uint64_t size(const Message &m);
    // The alignment the structure needs: the largest of its members' and of
    // the elements of its variable arrays, which follow it in memory (it is
    // given a member of that alignment when its own are less).
    uint64_t alignment(const Message &m);
    // The alignment of the member that aligns the trailing elements, or 0
    // when the structure's own members align them already.
    uint64_t trailing_alignment(const Message &m);

    // Whether the fixed array `f` of `m` has a padding member before its
    // count member, so that the count lies directly before the elements
    // where they are aligned to 8 (else the count would end 4 bytes before
    // them).
    bool count_padded(const Message &m, const Field &f);

    static constexpr uint64_t kTooLarge = uint64_t{1} << 62;

private:
    uint64_t own_alignment(const Message &m, bool elements);
    uint64_t members_alignment(const Message &m);
    void reach(const Message &m, std::set<const Message *> &seen, uint64_t *align);

    std::map<const Message *, uint64_t> sizes_, alignments_;
    std::set<const Message *> sizing_;
    std::set<const Field *> padded_;
};

}  // namespace tlv::schema
