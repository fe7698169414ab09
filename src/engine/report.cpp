// SPDX-License-Identifier: MIT
// Decode reports: the path of the element a re-entrant decode refused, the
// reason and its numbers, and the one line that says it.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine.hpp"

namespace tlv::engine {

namespace {

// Text appended to a caller's buffer, cut at its end, counting what the
// whole text needs (as snprintf does); it allocates nothing.
class Line {
public:
    // A null text counts as no room, so a caller can ask for the length alone. Otherwise the
    // buffer is ended at once and is a string even before anything is added.
    Line(char *text, uint32_t size) : text_(text), size_(text != nullptr ? size : 0) {
        if (size_ > 0) text_[0] = '\0';
    }
    [[gnu::format(printf, 2, 3)]] void add(const char *format, ...) {
        va_list args;
        va_start(args, format);
        // used_ runs on past size_ once the text is cut; room is then 0 and vsnprintf only counts.
        // With size 8, a 12-byte text leaves 7 bytes and a NUL, and used_ is 12.
        const size_t room = used_ < size_ ? size_ - used_ : 0;
        const int n = std::vsnprintf(room > 0 ? text_ + used_ : nullptr, room, format, args);
        va_end(args);
        if (n > 0) used_ += static_cast<size_t>(n);
    }
    int32_t needed() const { return static_cast<int32_t>(used_); }

private:
    char *text_;
    size_t size_;
    size_t used_ = 0;
};

// The fault, in the words of the classic calls' messages.
void describe(Line &line, const tlvu_decode_report &r) {
    const long long length = r.length, expected = r.expected;
    switch (r.reason) {
    case TLVU_DR_TRUNCATED:
        line.add("runs past the end of its bytes (%lld of %lld)", length, expected);
        break;
    case TLVU_DR_WRONG_LENGTH: line.add("length %lld differs from %lld", length, expected); break;
    case TLVU_DR_RECEIVED_TWICE: line.add("received more than once"); break;
    case TLVU_DR_STRING_TOO_LONG:
        line.add("string of %lld bytes does not fit %lld", length, expected);
        break;
    case TLVU_DR_STRING_NUL: line.add("string holds a NUL byte"); break;
    case TLVU_DR_ARRAY_FULL:
        line.add("more elements than the %lld the array holds", expected);
        break;
    case TLVU_DR_TREE: line.add("has elements of its own and is not the last"); break;
    case TLVU_DR_NESTING: line.add("nesting deeper than %d levels", TLVU_MAX_NESTING); break;
    case TLVU_DR_CAPACITY:
        line.add("the structure needs %lld bytes, more than the %lld it may take", length,
                 expected);
        break;
    case TLVU_DR_CALLBACK:
        line.add("from_tlv_fn failed with 0x%x", static_cast<unsigned>(r.status));
        break;
    case TLVU_DR_UNKNOWN_TYPE: line.add("unknown type"); break;
    case TLVU_DR_EXTRA_BYTES: line.add("%lld bytes after its elements", length); break;
    default: line.add("refused with 0x%x", static_cast<unsigned>(r.status)); break;
    }
}

// A name is preferred, then an entry with its type, then the bare type of an element without an
// entry, and last the position. Trail sets no names, so its steps take the later forms.
void step_text(Line &line, const tlvu_decode_step &s) {
    if (s.name != nullptr)
        line.add("%s", s.name);
    else if (s.entry >= 0)
        line.add("entry[%d] type[%d]", static_cast<int>(s.entry), static_cast<int>(s.type));
    else if (s.type >= 0)
        line.add("type[%d]", static_cast<int>(s.type));
    else
        line.add("element[%d]", static_cast<int>(s.element));
}

// Returns the length without the NUL, even when the text is cut. A step with entry 0 and type 5,
// then one with only type 9, can give: entry[0] type[5].type[9]: unknown type at offset 12.
int32_t format_line(const tlvu_decode_report &r, char *text, uint32_t size) {
    Line line(text, size);
    if (r.reason == TLVU_DR_NONE) {
        line.add("ok");
        return line.needed();
    }
    // The report may come straight from a caller, so its depth is brought into range before it
    // indexes path.
    int32_t depth = r.depth < 0 ? 0 : r.depth;
    if (depth > TLVU_MAX_NESTING + 1) depth = TLVU_MAX_NESTING + 1;
    for (int32_t i = 0; i < depth; ++i) {
        if (i > 0) line.add(".");
        step_text(line, r.path[i]);
    }
    if (depth == 0) line.add("array");
    line.add(": ");
    describe(line, r);
    line.add(" at offset %d", static_cast<int>(r.offset));
    return line.needed();
}

// Copies the fields of a report and the steps of its path (the steps past
// its depth are left as they are).
void copy_report(tlvu_decode_report *to, const tlvu_decode_report &from) {
    // The plain fields lie ahead of path and go in one copy. Steps past the depth may never have
    // been set, so they are not read.
    const size_t head = offsetof(tlvu_decode_report, path);
    std::memcpy(to, &from, head);
    for (int32_t i = 0; i < from.depth; ++i) to->path[i] = from.path[i];
}

// Room for the line of a report at the nesting limit.
constexpr uint32_t kLineRoom = 4096;

}  // namespace

Trail::Trail(const void *top, tlvu_decode_report *report)
    : top_(static_cast<const uint8_t *>(top)), out_(report) {
    // top is the level out to which a path is filled in, working outward from the fault; -1 means
    // nothing is recorded yet.
    failure_.top = unknown_.top = -1;
    failure_.depth = unknown_.depth = 0;
}

void Trail::set(Path &path, int32_t level, const Fault &fault, int32_t depth, int32_t offset) {
    path.top = level;
    path.depth = depth;
    path.offset = offset;
    path.fault = fault;
}

// Records a fault in an element of this level. The path has level + 1 steps, of which only the
// innermost is known here; wrap adds the outer ones.
void Trail::fail(int32_t level, const Fault &fault, int32_t entry, int32_t type,
                 int32_t position, const uint8_t *header) {
    // The first fault recorded stands, so a later call cannot replace the cause.
    if (failed()) return;
    set(failure_, level, fault, level + 1, offset_of(header));
    failure_.steps[level] = Step{entry, type, position, offset_of(header)};
}

// A fault with no element of this level to name, so the depth stays at level. The offset is left
// at -1 for the enclosing element's wrap to fill in; level 0 has no enclosing element and takes 0.
void Trail::fail_here(int32_t level, const Fault &fault) {
    if (failed()) return;
    set(failure_, level, fault, level, level == 0 ? 0 : -1);
}

void Trail::skipped(int32_t level, int32_t type, int32_t position, const uint8_t *header) {
    if (unknown_.top >= 0 || unknown_.depth > 0) return;  // the first one only
    set(unknown_, level, Fault{TLVU_DR_UNKNOWN_TYPE, 0, 0}, level + 1, offset_of(header));
    // The entry is -1 because none matched, which makes step_text print the bare type.
    unknown_.steps[level] = Step{-1, type, position, offset_of(header)};
}

// The position of the element at `header` in its array, counted again
// (only when a failure comes back through the level).
void Trail::add_step(Path &path, int32_t level, const void *array, bool net, int32_t entry,
                     int32_t type, const uint8_t *header) {
    // Only a path that ends just below this level is extended. One already filled out to this
    // level, such as an unknown type met in an earlier element, is left alone.
    if (path.top != level + 1) return;
    // Elements start after the array's first 4 bytes, and each one's length is read 2 bytes into
    // its header. A header at the third element gives position 2.
    const uint8_t *at = static_cast<const uint8_t *>(array) + 4;
    int32_t position = 0;
    while (at < header) {
        at += element_size(tlv_wire_get16(at + 2, net));
        ++position;
    }
    path.steps[level] = Step{entry, type, position, offset_of(header)};
    path.top = level;
    // Still negative only after fail_here: the innermost enclosing element wraps first, so its
    // offset is the one kept.
    if (path.offset < 0) path.offset = offset_of(header);
}

void Trail::wrap(int32_t level, const void *array, bool net, int32_t entry, int32_t type,
                 const uint8_t *header) {
    add_step(failure_, level, array, net, entry, type, header);
}

void Trail::wrap_unknown(int32_t level, const void *array, bool net, int32_t entry,
                         int32_t type, const uint8_t *header) {
    add_step(unknown_, level, array, net, entry, type, header);
}

// With depth 3 and top 1, step 0 becomes all -1 and prints as element[-1], while steps 1 and 2
// come from the path.
void Trail::fill(tlvu_decode_report *report, const Path &path, int32_t status) const {
    report->status = status;
    report->reason = path.fault.reason;
    report->offset = path.offset;
    report->length = static_cast<int32_t>(path.fault.length);
    report->expected = static_cast<int32_t>(path.fault.expected);
    report->depth = path.depth;
    // Steps above the path's top would be levels that did not add theirs:
    // named as unknown rather than left undefined.
    for (int32_t i = 0; i < path.depth; ++i)
        report->path[i] = i < path.top ? tlvu_decode_step{-1, -1, -1, nullptr}
                                       : tlvu_decode_step{path.steps[i].entry, path.steps[i].type,
                                                          path.steps[i].element, nullptr};
    if (report->offset < 0) report->offset = 0;
}

int32_t Trail::finish(int32_t status, const char *who) {
    // An unknown type does not count as a failure: it has a path of its own and goes to the
    // report, not to the error print.
    const bool failure = status != TLV_RC_OK && status != TLV_RC_UNKNOWN_TYPE && failed();
    if (out_ == nullptr && !failure) return status;  // the common case: nothing to say
    tlvu_decode_report report;
    if (failure) {
        fill(&report, failure_, status);
        if (who != nullptr) {
            char line[kLineRoom];
            format_line(report, line, sizeof line);
            tlvu_error_print("%s: %s\n", who, line);
        }
    } else if (status == TLV_RC_UNKNOWN_TYPE && unknown_.depth > 0) {
        fill(&report, unknown_, status);
    } else {
        // A status that has no recorded fault also ends here; it is passed on without a reason or
        // a path.
        report.status = status;
        report.reason = TLVU_DR_NONE;
        report.offset = report.length = report.expected = report.depth = 0;
    }
    if (out_ != nullptr) copy_report(out_, report);
    return status;
}

}  // namespace tlv::engine

extern "C" int32_t tlvu_decode_report_format(const tlvu_decode_report *report, char *text,
                                             uint32_t size) {
    tlvu_decode_report none;
    if (report == nullptr) {
        // A null report is formatted as one of all zeros, whose depth of 0 keeps its path from
        // being read.
        std::memset(&none, 0, sizeof none);
        report = &none;
    }
    return tlv::engine::format_line(*report, text, size);
}
