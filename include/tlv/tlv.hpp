// SPDX-License-Identifier: MIT
/**
 * @file tlv.hpp
 * @brief libtlv for C++: checked views, builders, owned buffers and typed
 *        template-table calls, header-only, over the library's C interface.
 *
 * Everything here is inline and adds no symbol to the library.  Nothing
 * throws and nothing needs RTTI: the header works with -fno-exceptions and
 * -fno-rtti, in C++17 and C++20.  Every allocation and release goes through
 * the support hooks tlvu_malloc and tlvu_free, with the block's length, so a
 * host's replacement hooks stay in charge.  Failures come back as a
 * tlv::status or inside a tlv::result; there are no out-parameters.
 *
 * Reading and building arrays costs no exported call per element: views
 * and builders read and write the header fields inline, with the same
 * layout rules the library's own primitives use (tlv/detail/layouts.hpp).
 * A view over received bytes can only be had from view<L>::check, which
 * runs the library's array check first.
 *
 * Records on streams (tlv/frame.h): tlv::make_frame and tlv::write_frame
 * put a record into a frame, tlv::frame_need and tlv::array_need say how
 * many bytes a receiver still needs, and tlv::frame_reader hands out one
 * record (or damage report) at a time from a descriptor, a FILE *, memory
 * or a read function.
 *
 * @code
 * #include <tlv/tlv.hpp>
 *
 * std::uint8_t buf[256];
 * tlv::builder<tlv::packed16> b(buf, sizeof buf, tlv::order::network);
 * if (b.add(1, "alice", 5) != tlv::status::ok) { ... }
 * // ... send b.size() bytes of buf; on the other side:
 * auto v = tlv::view<tlv::packed16>::check(received, n, tlv::order::network);
 * if (!v) return v.error();
 * for (tlv::element e : *v) use(e.type(), e.value());
 * @endcode
 */
#ifndef TLV_TLV_HPP
#define TLV_TLV_HPP

#include <tlv/tlv.h>

#include <tlv/detail/entry_kinds.h>
#include <tlv/detail/layouts.hpp>
#include <tlv/detail/scalar_order.hpp>
#include <tlv/detail/table_walk.hpp>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

/// The C++ interface of libtlv.
namespace tlv {

// ---- statuses and results ---------------------------------------------------

/// The library's eight status codes, with their C values.
enum class [[nodiscard]] status : std::int32_t {
    ok = TLV_RC_OK,                    ///< success
    no_memory = TLV_RC_NO_MEMORY,      ///< an allocation failed, or the caller's memory is too small
    error = TLV_RC_ERROR,              ///< refused: a value the layout cannot carry, a walk refused
    not_found = TLV_RC_NOT_FOUND,      ///< no entry or element of the type asked for
    truncated = TLV_RC_TRUNCATED,      ///< the bytes end before the array does
    bad_param = TLV_RC_BAD_PARAM,      ///< a NULL or unsuitable argument or table entry
    array_full = TLV_RC_ARRAY_FULL,    ///< a fixed array field received too many elements
    unknown_type = TLV_RC_UNKNOWN_TYPE ///< decoding skipped unmapped types (when asked to report)
};

/// The status of a C call's result.
constexpr status to_status(std::int32_t rc) noexcept { return static_cast<status>(rc); }

/// The name of a status ("TLV_RC_OK", ...), as tlv_status_name gives it;
/// "unknown" for a value that is none of the eight.  Never NULL.
inline const char *name(status s) noexcept {
    return tlv_status_name(static_cast<std::int32_t>(s));
}

/// The version of the library that is running ("MAJOR.MINOR.PATCH"), as
/// tlv_version gives it; compare it with TLV_VERSION_STRING, the version of
/// the headers this code was compiled with.  Never NULL.
inline const char *version() noexcept { return tlv_version(); }

/// Implementation details of the C++ layer; not part of its interface.
namespace detail {

/// Stops the program when a precondition of the caller's does not hold:
/// an assertion in debug builds, std::abort otherwise (never undefined
/// behaviour).
inline void require(bool holds) noexcept {
    assert(holds && "tlv: the value of a failed tlv::result was used");
    if (!holds) std::abort();
}

}  // namespace detail

/**
 * A value of type T, or the status that explains why there is none.
 *
 * Test it with ok() or in a boolean context before using the value: using
 * the value of a failed result stops the program (an assertion in debug
 * builds, std::abort otherwise).  error() is status::ok for a result that
 * holds a value.
 */
template <class T>
class [[nodiscard]] result {
public:
    /// A successful result holding `value`.
    result(T value) : value_(std::move(value)), status_(status::ok) {}  // NOLINT: implicit

    /// A failed result.  status::ok has no value to go with it and is
    /// stored as status::error (and asserted against in debug builds).
    result(status failure) : status_(failure) {  // NOLINT: implicit
        assert(failure != status::ok && "tlv::result: a failure needs a failing status");
        if (failure == status::ok) status_ = status::error;
    }

    /// The value or the failure of a result of another type U whose value
    /// makes a T (a tlv::decoded<T> makes a tlv::owned<T>, say).
    template <class U, class = std::enable_if_t<!std::is_same<U, T>::value &&
                                                std::is_constructible<T, U &&>::value>>
    result(result<U> &&other) : status_(other.error()) {  // NOLINT: implicit
        if (other.ok()) value_.emplace(std::move(other).value());
    }

    /// True when the result holds a value.
    bool ok() const noexcept { return status_ == status::ok; }
    /// Same as ok().
    explicit operator bool() const noexcept { return ok(); }
    /// status::ok, or the status of the failure.
    status error() const noexcept { return status_; }

    /// The value; the result must be ok().
    T &value() & {
        detail::require(ok());
        return *value_;
    }
    /// The value; the result must be ok().
    const T &value() const & {
        detail::require(ok());
        return *value_;
    }
    /// The value, moved out of a result that is going away; the result must
    /// be ok().  Returned by value, so that `for (auto x : *call())` keeps
    /// it alive for the whole loop.
    T value() && {
        detail::require(ok());
        return std::move(*value_);
    }
    /// The value; the result must be ok().
    T &operator*() & { return value(); }
    /// The value; the result must be ok().
    const T &operator*() const & { return value(); }
    /// The value, moved out (see value() &&); the result must be ok().
    T operator*() && { return std::move(*this).value(); }
    /// Member access to the value; the result must be ok().
    T *operator->() { return &value(); }
    /// Member access to the value; the result must be ok().
    const T *operator->() const { return &value(); }

    /// A result compares with a status as its error() does (status::ok for a
    /// value), so code that tested a call's status reads the same when the
    /// call hands back a result.
    friend bool operator==(const result &r, status s) noexcept { return r.error() == s; }
    /// See operator==.
    friend bool operator!=(const result &r, status s) noexcept { return r.error() != s; }
    /// See operator==.
    friend bool operator==(status s, const result &r) noexcept { return r.error() == s; }
    /// See operator==.
    friend bool operator!=(status s, const result &r) noexcept { return r.error() != s; }

private:
    std::optional<T> value_;
    status status_;
};

// ---- decode reports ------------------------------------------------------------------

/// Why a decode refused its array (tlvu_decode_reason).
enum class decode_reason : std::int32_t {
    none = TLVU_DR_NONE,
    truncated = TLVU_DR_TRUNCATED,
    wrong_length = TLVU_DR_WRONG_LENGTH,
    received_twice = TLVU_DR_RECEIVED_TWICE,
    string_too_long = TLVU_DR_STRING_TOO_LONG,
    string_nul = TLVU_DR_STRING_NUL,
    array_full = TLVU_DR_ARRAY_FULL,
    tree = TLVU_DR_TREE,
    nesting = TLVU_DR_NESTING,
    capacity = TLVU_DR_CAPACITY,
    callback = TLVU_DR_CALLBACK,
    unknown_type = TLVU_DR_UNKNOWN_TYPE,
    extra_bytes = TLVU_DR_EXTRA_BYTES,
    bad_array = TLVU_DR_BAD_ARRAY
};

/**
 * Where and why a decode failed (tlvu_decode_report, tlv/template.h): the
 * reason, the byte offset of the offending element in the array passed,
 * and its path, one step per nesting level.  line() says it in one line,
 * as the library prints it.
 */
class decode_report {
public:
    /// No failure.
    decode_report() noexcept { clear(TLV_RC_OK); }
    /// The report a C call filled.
    explicit decode_report(const tlvu_decode_report &r) noexcept { assign(r); }

    /// A failure found before the library was called (`length` and
    /// `expected` as in tlvu_decode_report).
    static decode_report of(status s, decode_reason why, std::int32_t length = 0,
                            std::int32_t expected = 0) noexcept {
        decode_report d;
        d.clear(static_cast<std::int32_t>(s));
        d.r_.reason = static_cast<std::int32_t>(why);
        d.r_.length = length;
        d.r_.expected = expected;
        return d;
    }

    /// A copy of `other` (its fields and the steps of its path).
    decode_report(const decode_report &other) noexcept { assign(other.r_); }
    /// Takes a copy of `other`.
    decode_report &operator=(const decode_report &other) noexcept {
        if (this != &other) assign(other.r_);
        return *this;
    }

    /// The status of the call.
    status error() const noexcept { return to_status(r_.status); }
    /// Why the decode failed (none after a success).
    decode_reason reason() const noexcept { return static_cast<decode_reason>(r_.reason); }
    /// Byte offset of the offending element in the array passed.
    std::int32_t offset() const noexcept { return r_.offset; }
    /// The numbers the fault is about (see tlvu_decode_report).
    std::int32_t length() const noexcept { return r_.length; }
    /// See length().
    std::int32_t expected() const noexcept { return r_.expected; }
    /// Levels in the path.
    std::size_t depth() const noexcept { return static_cast<std::size_t>(r_.depth); }
    /// Step `level` of the path (level < depth()).
    const tlvu_decode_step &step(std::size_t level) const noexcept { return r_.path[level]; }
    /// The C report.
    const tlvu_decode_report &get() const noexcept { return r_; }
    /// The report in one line (tlvu_decode_report_format).
    std::string line() const {
        const std::int32_t n = tlvu_decode_report_format(&r_, nullptr, 0);
        std::string text(static_cast<std::size_t>(n), '\0');
        tlvu_decode_report_format(&r_, &text[0], static_cast<std::uint32_t>(text.size() + 1));
        return text;
    }

private:
    void clear(std::int32_t rc) noexcept {
        r_.status = rc;
        r_.reason = TLVU_DR_NONE;
        r_.offset = r_.length = r_.expected = r_.depth = 0;
    }
    // The fields and the steps of the path (not the unused steps).
    void assign(const tlvu_decode_report &r) noexcept {
        r_.status = r.status;
        r_.reason = r.reason;
        r_.offset = r.offset;
        r_.length = r.length;
        r_.expected = r.expected;
        r_.depth = r.depth < 0 ? 0 : r.depth;
        if (r_.depth > TLVU_MAX_NESTING + 1) r_.depth = TLVU_MAX_NESTING + 1;
        for (std::int32_t i = 0; i < r_.depth; ++i) r_.path[i] = r.path[i];
    }

    tlvu_decode_report r_;
};

/**
 * A tlv::result<T> of a decode, with its report: report() tells where and
 * why a failed decode refused its array (reason none after a success).  It
 * is a result<T> in every other way, and converts to one.
 */
template <class T>
class [[nodiscard]] reported : public result<T> {
public:
    /// The result `r` of a decode that reported `report`.
    reported(result<T> r, const decode_report &report) noexcept(
        std::is_nothrow_move_constructible<result<T>>::value)
        : result<T>(std::move(r)), report_(report) {}
    /// A failure found before the library was called.
    reported(status failure, decode_reason why, std::int32_t length = 0,
             std::int32_t expected = 0)
        : result<T>(failure), report_(decode_report::of(failure, why, length, expected)) {}

    /// Where and why the decode failed.
    const decode_report &report() const noexcept { return report_; }

private:
    decode_report report_;
};

// ---- bytes and owned memory -------------------------------------------------------

/// A read-only run of bytes: a pointer and a length, iterable as
/// std::uint8_t.  It owns nothing.
class bytes {
public:
    /// No bytes.
    constexpr bytes() noexcept = default;
    /// The `size` bytes at `data`.
    bytes(const void *data, std::size_t size) noexcept
        : data_(static_cast<const std::uint8_t *>(data)), size_(size) {}

    /// The first byte (may be NULL when size() is 0).
    constexpr const std::uint8_t *data() const noexcept { return data_; }
    /// Number of bytes.
    constexpr std::size_t size() const noexcept { return size_; }
    /// True when there are no bytes.
    constexpr bool empty() const noexcept { return size_ == 0; }
    /// First byte, for range-for.
    constexpr const std::uint8_t *begin() const noexcept { return data_; }
    /// Past the last byte, for range-for.
    constexpr const std::uint8_t *end() const noexcept { return data_ + size_; }
    /// Byte `i` (below size()).
    constexpr std::uint8_t operator[](std::size_t i) const noexcept { return data_[i]; }

private:
    const std::uint8_t *data_ = nullptr;
    std::size_t size_ = 0;
};

/**
 * Bytes allocated with tlvu_malloc, released with tlvu_free and the length
 * they were allocated with when the buffer is destroyed.  Move-only.
 *
 * size() is the number of meaningful bytes (an encoded array's size, say);
 * allocated() is the block's length, which may be larger.
 */
class buffer {
public:
    /// An empty buffer that owns nothing.
    buffer() noexcept = default;
    buffer(const buffer &) = delete;
    buffer &operator=(const buffer &) = delete;
    /// Takes over `other`'s block; `other` is left empty.
    buffer(buffer &&other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          allocated_(std::exchange(other.allocated_, 0)) {}
    /// Releases this buffer's block and takes over `other`'s.
    buffer &operator=(buffer &&other) noexcept {
        if (this != &other) {
            reset();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            allocated_ = std::exchange(other.allocated_, 0);
        }
        return *this;
    }
    /// Releases the block with tlvu_free(data, allocated()).
    ~buffer() { reset(); }

    /// Takes ownership of `block`, allocated with tlvu_malloc(allocated),
    /// of which the first `size` bytes are meaningful (at most `allocated`).
    static buffer adopt(void *block, std::uint32_t allocated, std::size_t size) noexcept {
        buffer b;
        b.data_ = static_cast<std::uint8_t *>(block);
        b.allocated_ = block == nullptr ? 0 : allocated;
        b.size_ = block == nullptr ? 0 : (size < allocated ? size : allocated);
        return b;
    }

    /// The bytes (NULL for an empty buffer).
    std::uint8_t *data() noexcept { return data_; }
    /// The bytes (NULL for an empty buffer).
    const std::uint8_t *data() const noexcept { return data_; }
    /// Number of meaningful bytes.
    std::size_t size() const noexcept { return size_; }
    /// Length of the block, the one tlvu_free receives.
    std::uint32_t allocated() const noexcept { return allocated_; }
    /// True when the buffer holds no bytes.
    bool empty() const noexcept { return size_ == 0; }
    /// The meaningful bytes as a tlv::bytes.
    tlv::bytes as_bytes() const noexcept { return tlv::bytes(data_, size_); }
    /// First byte, for range-for.
    const std::uint8_t *begin() const noexcept { return data_; }
    /// Past the last meaningful byte, for range-for.
    const std::uint8_t *end() const noexcept { return data_ + size_; }

    /// Releases the block now; the buffer is empty afterwards.
    void reset() noexcept {
        if (data_ != nullptr) tlvu_free(data_, allocated_);
        data_ = nullptr;
        size_ = 0;
        allocated_ = 0;
    }

private:
    std::uint8_t *data_ = nullptr;
    std::size_t size_ = 0;
    std::uint32_t allocated_ = 0;
};

/**
 * A T that the library allocated (a decoded structure, with its variable
 * part), released with tlvu_free and its allocated length when destroyed.
 * Move-only.  size_bytes() is the block's length: sizeof(T) plus the
 * variable part.
 */
template <class T>
class owned {
public:
    /// Owns nothing.
    owned() noexcept = default;
    owned(const owned &) = delete;
    owned &operator=(const owned &) = delete;
    /// Takes over `other`'s object; `other` is left empty.
    owned(owned &&other) noexcept
        : object_(std::exchange(other.object_, nullptr)), length_(std::exchange(other.length_, 0)) {}
    /// Releases this object and takes over `other`'s.
    owned &operator=(owned &&other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
            length_ = std::exchange(other.length_, 0);
        }
        return *this;
    }
    /// Releases the object with tlvu_free(object, size_bytes()).
    ~owned() { reset(); }

    /// Takes ownership of `block`, allocated with tlvu_malloc(length).
    static owned adopt(void *block, std::uint32_t length) noexcept {
        owned o;
        o.object_ = static_cast<T *>(block);
        o.length_ = block == nullptr ? 0 : length;
        return o;
    }

    /// The object (NULL when empty).
    T *get() const noexcept { return object_; }
    /// The object; must not be empty.
    T &operator*() const noexcept {
        detail::require(object_ != nullptr);
        return *object_;
    }
    /// Member access; must not be empty.
    T *operator->() const noexcept {
        detail::require(object_ != nullptr);
        return object_;
    }
    /// Length of the block: the structure and its variable part.
    std::uint32_t size_bytes() const noexcept { return length_; }
    /// Releases the object now; empty afterwards.
    void reset() noexcept {
        if (object_ != nullptr) tlvu_free(object_, length_);
        object_ = nullptr;
        length_ = 0;
    }

private:
    T *object_ = nullptr;
    std::uint32_t length_ = 0;
};

// ---- layouts and byte order ------------------------------------------------------

/// Byte order of an array's count, types and lengths (values are never
/// converted).
enum class order : std::uint8_t {
    host = 0,    ///< the machine's own order
    network = 1  ///< most significant byte first
};

/// The 16-bit layout: 16-bit type and length, no padding (tlv/array16.h).
struct packed16 {};
/// The 32-bit layout: 32-bit type and length, no padding (tlv/array32.h).
struct packed32 {};
/// The 16-bit aligned layout: elements padded to 4 bytes (tlv/aligned.h).
struct aligned16 {};
/**
 * The 32-bit aligned layout: elements padded to 4 bytes (tlv/aligned.h).
 * Views and builders of this layout in network order honour the legacy
 * mode (tlv32_aligned_legacy_mode) as the C functions do, but read it once:
 * a view when it is checked, a builder when it is made.  An array is then
 * read or written in that one form to its end, as the array's bounds were
 * established in it; change the mode between arrays, not during one.
 */
struct aligned32 {};

namespace detail {

/// What the C++ layer needs of a layout: its rules (normal and legacy
/// form) and its library check.
template <class Layout>
struct layout;

/// The 16-bit packed layout.
template <>
struct layout<packed16> {
    using normal = arrays::Packed16;  ///< header fields as always written
    using legacy = arrays::Packed16;  ///< no legacy form
    /// The library's check of this layout.
    static std::int32_t check(const void *a, std::uint32_t n, std::uint8_t net, std::uint32_t *end) {
        return tlv_array_check(a, n, net, end);
    }
    /// Whether arrays in this byte order use the legacy form now.
    static bool legacy_now(bool) noexcept { return false; }
};

/// The 32-bit packed layout.
template <>
struct layout<packed32> {
    using normal = arrays::Packed32;  ///< header fields as always written
    using legacy = arrays::Packed32;  ///< no legacy form
    /// The library's check of this layout.
    static std::int32_t check(const void *a, std::uint32_t n, std::uint8_t net, std::uint32_t *end) {
        return tlv32_array_check(a, n, net, end);
    }
    /// Whether arrays in this byte order use the legacy form now.
    static bool legacy_now(bool) noexcept { return false; }
};

/// The 16-bit aligned layout.
template <>
struct layout<aligned16> {
    using normal = arrays::Aligned16;  ///< header fields as always written
    using legacy = arrays::Aligned16;  ///< no legacy form
    /// The library's check of this layout.
    static std::int32_t check(const void *a, std::uint32_t n, std::uint8_t net, std::uint32_t *end) {
        return tlv_aligned_array_check(a, n, net, end);
    }
    /// Whether arrays in this byte order use the legacy form now.
    static bool legacy_now(bool) noexcept { return false; }
};

/// The 32-bit aligned layout and its legacy form.
template <>
struct layout<aligned32> {
    using normal = arrays::Aligned32;        ///< the normal form
    using legacy = arrays::Aligned32Legacy;  ///< the legacy form, network order
    /// The library's check of this layout (under the legacy mode).
    static std::int32_t check(const void *a, std::uint32_t n, std::uint8_t net, std::uint32_t *end) {
        return tlv32_aligned_array_check(a, n, net, end);
    }
    /// The legacy form applies to network order while the mode is set.
    static bool legacy_now(bool net) noexcept { return net && tlv32_aligned_legacy_mode != 0; }
};

/// Header access for one layout in the form chosen at run time; for the
/// layouts without a legacy form both forms are the same and the flag
/// costs nothing.
template <class Layout>
struct form {
    using normal = typename layout<Layout>::normal;  ///< normal form
    using legacy = typename layout<Layout>::legacy;  ///< legacy form
    /// True when the layout has a distinct legacy form.
    static constexpr bool has_legacy = !std::is_same<normal, legacy>::value;
    /// Header bytes before a value.
    static constexpr std::uint32_t header = normal::header;

    /// An element's type.
    static std::uint32_t type_at(const std::uint8_t *e, bool net, [[maybe_unused]] bool old) {
        if constexpr (has_legacy)
            if (old) return arrays::Rules<legacy>::type_at(e, net);
        return arrays::Rules<normal>::type_at(e, net);
    }
    /// An element's length.
    static std::uint32_t length_at(const std::uint8_t *e, bool net, [[maybe_unused]] bool old) {
        if constexpr (has_legacy)
            if (old) return arrays::Rules<legacy>::length_at(e, net);
        return arrays::Rules<normal>::length_at(e, net);
    }
    /// An element's size on the wire (the same in both forms), for a
    /// length the layout carries: checked arrays and builders have no
    /// other, so the size never wraps.
    static std::size_t element_size(std::uint32_t length) {
        return arrays::Rules<normal>::template exact_size<std::size_t>(length);
    }

    // Writing.  The legacy form holds each 16-bit number in the first two
    // bytes of a network-order 32-bit slot, which is what the normal form's
    // 32-bit field stores for the number shifted left by 16; so both forms
    // are written with the normal form's stores and the form costs a shift
    // rather than a branch.
    static_assert(!has_legacy || (std::is_same<typename normal::Field, arrays::Field32>::value &&
                                  std::is_same<typename legacy::Field, arrays::Field16InSlot32>::value),
                  "a legacy form is written as shifted normal fields");

    /// The shift of header numbers in the form chosen (0 in the normal form).
    static unsigned header_shift([[maybe_unused]] bool old) {
        if constexpr (has_legacy) return old ? 16 : 0;
        return 0;
    }
    /// Largest type the chosen form's type field holds.
    static std::uint32_t widest_type(bool old) {
        if constexpr (std::is_same<typename normal::Field, arrays::Field32>::value)
            return UINT32_MAX >> header_shift(old);
        return UINT16_MAX;
    }
    /// Longest value the chosen form carries.
    static std::uint64_t longest_value([[maybe_unused]] bool old) {
        if constexpr (has_legacy)
            if (old) return legacy::max_length;
        return normal::max_length;
    }
    /// Writes an element's type and length fields in the chosen form.
    static void write_header(std::uint8_t *e, std::uint32_t type, std::uint32_t length, bool net,
                             bool old) {
        const unsigned shift = header_shift(old);
        normal::Field::write(e, type << shift, net);
        normal::Field::write(e + normal::Field::slot, length << shift, net);
    }
};

/// The count word of an empty array, for views of builders that have no
/// memory to build in (0 reads the same in both byte orders).
alignas(4) inline constexpr std::uint8_t empty_array[4] = {0, 0, 0, 0};

/// Copies `n` bytes (to and from do not overlap).  Up to 64 bytes are
/// copied inline, as two fixed-size copies that overlap in the middle,
/// which keeps a builder's loop free of calls for short values; longer
/// ones go to memcpy.
inline void copy_bytes(std::uint8_t *to, const std::uint8_t *from, std::size_t n) noexcept {
    if (n > 64) {
        std::memcpy(to, from, n);
    } else if (n > 32) {
        // 32 bytes from the front and 32 from the back.
        std::memcpy(to, from, 16);
        std::memcpy(to + 16, from + 16, 16);
        std::memcpy(to + n - 32, from + n - 32, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n > 16) {
        std::memcpy(to, from, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n != 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

/// Largest array the size queries can report, so the largest one built.
constexpr std::uint64_t largest_array = INT32_MAX;

/// A byte count as the C interface's unsigned 32-bit limit: larger counts
/// are cut to the largest (arrays are never that long).
constexpr std::uint32_t limit32(std::size_t n) noexcept {
    return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n);
}
/// A byte count as the engine's signed 32-bit limit (never 0 here: the
/// callers refuse fewer than 4 bytes first, as 0 would mean "no limit").
constexpr std::int32_t alloc32(std::size_t n) noexcept {
    return n > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(n);
}

}  // namespace detail

// ---- reading: views ----------------------------------------------------------------

/// One element of a view: its type and its value bytes (inside the array).
class element {
public:
    /// An element of `type` with `value`.
    constexpr element(std::uint32_t type, tlv::bytes value) noexcept : type_(type), value_(value) {}
    /// The element's type (a 16-bit layout's types are below 65536).
    constexpr std::uint32_t type() const noexcept { return type_; }
    /// The element's value, inside the array.
    constexpr tlv::bytes value() const noexcept { return value_; }

private:
    std::uint32_t type_;
    tlv::bytes value_;
};

template <class Layout>
class builder;
template <class Layout>
class growing_builder;

/**
 * A read-only view of one complete array of a layout: a range of
 * tlv::element.  Views over received bytes come only from check(), which
 * runs the library's check of the layout first, so walking a view never
 * reads outside the bytes checked.  A builder's view() is the other source.
 * A view owns nothing: the bytes must outlive it and stay unchanged.
 */
template <class Layout>
class view {
    using F = detail::form<Layout>;

public:
    /// Forward iterator over the elements of a view.
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;  ///< forward only
        using value_type = element;                           ///< what it yields
        using difference_type = std::ptrdiff_t;               ///< distance type
        using pointer = void;                                 ///< elements are values
        using reference = element;                            ///< yielded by value

        /// An iterator that equals end().
        iterator() noexcept = default;
        /// The current element.
        element operator*() const {
            const std::uint32_t length = F::length_at(at_, net_, legacy_);
            return element(F::type_at(at_, net_, legacy_), tlv::bytes(at_ + F::header, length));
        }
        /// Steps to the next element.
        iterator &operator++() {
            at_ += F::element_size(F::length_at(at_, net_, legacy_));
            --left_;
            return *this;
        }
        /// Steps to the next element; returns the iterator as it was.
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        /// Iterators of one view are equal when as many elements are left.
        bool operator==(const iterator &other) const noexcept { return left_ == other.left_; }
        /// Negation of ==.
        bool operator!=(const iterator &other) const noexcept { return left_ != other.left_; }

    private:
        friend class view;
        iterator(const std::uint8_t *at, std::uint32_t left, bool net, bool legacy) noexcept
            : at_(at), left_(left), net_(net), legacy_(legacy) {}
        const std::uint8_t *at_ = nullptr;
        std::uint32_t left_ = 0;
        bool net_ = false;
        bool legacy_ = false;
    };

    /**
     * Checks that the `size` bytes at `data` begin with one complete array
     * of this layout in byte order `o` (the library's tlv_array_check or
     * its sibling for the layout) and returns a view of it.  Bytes after
     * the array are allowed: bytes() tells where it ends.  Failures:
     * status::bad_param for NULL data, status::truncated when the bytes end
     * before the array does, status::error for a count or length the layout
     * cannot have.
     */
    static result<view> check(const void *data, std::size_t size, order o) {
        const bool net = o == order::network;
        const bool legacy = detail::layout<Layout>::legacy_now(net);
        std::uint32_t end = 0;
        const std::int32_t rc =
            detail::layout<Layout>::check(data, detail::limit32(size), net ? 1 : 0, &end);
        if (rc != TLV_RC_OK) return to_status(rc);
        const auto *a = static_cast<const std::uint8_t *>(data);
        return view(a, arrays::read_count(a, net), end, net, legacy);
    }

    /// The first element.
    iterator begin() const noexcept { return iterator(data_ + 4, count_, net_, legacy_); }
    /// Past the last element.
    iterator end() const noexcept { return iterator(nullptr, 0, net_, legacy_); }
    /// Number of elements.
    std::size_t size() const noexcept { return count_; }
    /// True when the array has no element.
    bool empty() const noexcept { return count_ == 0; }
    /// The array's own size in bytes, count word and padding included.
    std::size_t bytes() const noexcept { return bytes_; }
    /// The array's first byte (its count word).
    const std::uint8_t *data() const noexcept { return data_; }
    /// The byte order of the array's header fields.
    order byte_order() const noexcept { return net_ ? order::network : order::host; }
    /// The array's bytes as a tlv::bytes.
    tlv::bytes as_bytes() const noexcept { return tlv::bytes(data_, bytes_); }

    /// The first element of `type`, or status::not_found.
    result<element> find(std::uint32_t type) const {
        for (element e : *this)
            if (e.type() == type) return e;
        return status::not_found;
    }

private:
    friend class builder<Layout>;
    friend class growing_builder<Layout>;
    view(const std::uint8_t *data, std::uint32_t count, std::uint32_t bytes, bool net,
         bool legacy) noexcept
        : data_(data), count_(count), bytes_(bytes), net_(net), legacy_(legacy) {}

    const std::uint8_t *data_;
    std::uint32_t count_;
    std::uint32_t bytes_;
    bool net_;
    bool legacy_;
};

// ---- building --------------------------------------------------------------------

/**
 * An open nested element of a builder, as start_nested gives it: end it
 * with end_nested (or drop it with cancel_nested) on the same builder.
 * It holds offsets into the builder's array, not pointers, so it stays
 * good when a growing builder moves its memory.  Use it once.
 */
class nest {
public:
    /// The type of the nested element.
    std::uint32_t type() const noexcept { return type_; }

private:
    template <class Layout>
    friend class builder;
    nest(std::size_t element, std::size_t array, std::uint32_t type) noexcept
        : element_(element), array_(array), type_(type) {}

    std::size_t element_;  // the nested element, from the memory's first byte
    std::size_t array_;    // the array that the element is added to, likewise
    std::uint32_t type_;
};

namespace detail {

/**
 * The typed adds of a builder, each one add(type, value, length) of the
 * builder's: tlv::bytes, text, and unsigned scalars in the builder's byte
 * order.  Builder is the class that derives from this one.
 */
template <class Builder>
class typed_adds {
public:
    /// Appends an element of `type` with the bytes of `value`; as
    /// add(type, value.data(), value.size()).
    status add(std::uint32_t type, tlv::bytes value) noexcept {
        return self().add(type, value.data(), value.size());
    }
    /// Appends an element of `type` with the characters of `text`, without
    /// a terminator (as the library sends a TLVU_EF_STRING field).
    status add(std::uint32_t type, std::string_view text) noexcept {
        return self().add(type, text.data(), text.size());
    }
    /// Appends an element of `type` with a one-byte value.
    status add_u8(std::uint32_t type, std::uint8_t value) noexcept { return add_scalar(type, value); }
    /// Appends an element of `type` with a 2-byte value in the builder's
    /// byte order.
    status add_u16(std::uint32_t type, std::uint16_t value) noexcept {
        return add_scalar(type, value);
    }
    /// Appends an element of `type` with a 4-byte value in the builder's
    /// byte order.
    status add_u32(std::uint32_t type, std::uint32_t value) noexcept {
        return add_scalar(type, value);
    }
    /// Appends an element of `type` with an 8-byte value in the builder's
    /// byte order (in network order, most significant byte first).
    status add_u64(std::uint32_t type, std::uint64_t value) noexcept {
        return add_scalar(type, value);
    }

private:
    Builder &self() noexcept { return static_cast<Builder &>(*this); }

    template <class U>
    status add_scalar(std::uint32_t type, U value) noexcept {
        const U stored = in_order(value, self().byte_order() == order::network);
        return self().add(type, &stored, sizeof stored);
    }
};

}  // namespace detail

/**
 * Builds an array of a layout into the caller's memory, one element at a
 * time in constant time.  The memory holds a complete array after every
 * add, so view() may be taken at any point.
 *
 * The array is written from the first byte of the memory: the count word
 * when the builder is made (when there are at least 4 bytes), then each
 * element.  Padding bytes of the aligned layouts are written as zero, so
 * no stale bytes of the memory go out with the array.  The array never
 * grows past 2^31 - 1 bytes, the largest size the size queries report.
 * For tlv::aligned32 in network order the legacy form is chosen once, when
 * the builder is made (see tlv::aligned32).
 *
 * Nested arrays are built in place: start_nested(type) begins an element
 * whose value is an array of the same layout, the adds that follow go into
 * that array (nested elements may be started inside it in turn), and
 * end_nested writes the element's length and adds the element to the array
 * it was started in.  Until then the open element is no part of the array:
 * size(), count() and view() show the array as it was when the outermost
 * open element was started, and that is what the memory holds as a
 * complete array.
 */
template <class Layout>
class builder : public detail::typed_adds<builder<Layout>> {
    using F = detail::form<Layout>;
    // A nested array's length is always a multiple of the layout's
    // alignment (its count word and every element are), so a nested
    // element never needs padding after its value.
    static_assert(4 % F::normal::align == 0 && F::header % F::normal::align == 0,
                  "nested arrays fill their elements' last word");

public:
    using detail::typed_adds<builder<Layout>>::add;

    /**
     * A builder of an empty array in the `capacity` bytes at `memory`, with
     * header fields in byte order `o`.  NULL memory, or fewer than 4 bytes,
     * give a builder that refuses every add with status::no_memory.
     */
    builder(void *memory, std::size_t capacity, order o) noexcept
        : data_(static_cast<std::uint8_t *>(memory)),
          capacity_(memory == nullptr || capacity < 4
                        ? 0
                        : (capacity > detail::largest_array ? detail::largest_array : capacity)),
          net_(o == order::network),
          legacy_(detail::layout<Layout>::legacy_now(net_)),
          memory_(data_) {
        if (capacity_ != 0) {
            arrays::write_count(data_, 0, net_);
            used_ = 4;
        }
    }

    /**
     * Appends an element of `type` with the `length` bytes at `value`
     * (read only when length is not 0).  On a failure the array is left as
     * it was: status::no_memory when the element does not fit the capacity;
     * status::error for a value longer than the layout carries (65531 bytes
     * packed, 65528 aligned for the 16-bit layouts; 65535 in the legacy
     * form); status::bad_param for a NULL value with a nonzero length or a
     * type wider than the layout's type field (16 bits for the 16-bit
     * layouts and the legacy form), which the C functions would cut.
     * The value must not overlap the builder's memory.
     */
    status add(std::uint32_t type, const void *value, std::size_t length) noexcept {
        if (type > F::widest_type(legacy_)) return status::bad_param;
        if (length > F::longest_value(legacy_)) return status::error;
        const std::uint32_t n = static_cast<std::uint32_t>(length);
        const std::size_t need = F::element_size(n);
        if (need > capacity_ - used_) return length != 0 && value == nullptr ? status::bad_param
                                                                             : status::no_memory;
        std::uint8_t *e = data_ + used_;
        // An empty value takes a branch of its own, header included: with
        // one header write and the NULL test ahead of the shared copy,
        // adds of long values ran 5-10% slower on x86-64.
        if (n != 0) {
            if (value == nullptr) return status::bad_param;
            F::write_header(e, type, n, net_, legacy_);
            if constexpr (F::normal::align > 1) {
                // Zero the element's last word when it holds padding, so
                // that the padding is zero once the value is copied over
                // the rest.  A value that fills its last word needs none.
                if (need - F::header != n) {
                    const std::uint32_t zero = 0;
                    std::memcpy(e + need - sizeof zero, &zero, sizeof zero);
                }
            }
            detail::copy_bytes(e + F::header, static_cast<const std::uint8_t *>(value), n);
        } else {
            F::write_header(e, type, 0, net_, legacy_);
        }
        used_ += need;
        ++count_;
        arrays::write_count(data_, count_, net_);
        return status::ok;
    }

    /**
     * Starts a nested element of `type`: its header and the count word of
     * its array are written, and the adds that follow go into that array
     * until end_nested or cancel_nested.  status::bad_param for a type
     * wider than the layout's type field; status::no_memory when the
     * header and the count word do not fit.  Nothing is written then.
     */
    result<nest> start_nested(std::uint32_t type) noexcept {
        if (type > F::widest_type(legacy_)) return status::bad_param;
        if (F::header + 4 > capacity_ - used_) return status::no_memory;
        const std::size_t array = offset_of_array();
        const nest opened(array + used_, array, type);
        if (array == 0) {
            outermost_used_ = used_;
            outermost_count_ = count_;
        }
        // The element's header is written by end_nested, with the length.
        data_ += used_ + F::header;
        capacity_ -= used_ + F::header;
        used_ = 4;
        count_ = 0;
        arrays::write_count(data_, 0, net_);
        return opened;
    }

    /**
     * Ends the nested element `n`, the one started last and still open:
     * writes its length and adds it to the array it was started in.
     * status::bad_param when `n` is not that element (nothing changes);
     * status::error when its value is longer than the layout carries (see
     * add): the element and everything added into it are then dropped, as
     * by cancel_nested.
     */
    status end_nested(const nest &n) noexcept {
        if (!innermost(n)) return status::bad_param;
        const std::size_t length = used_;
        if (length > F::longest_value(legacy_)) {
            close(n);
            return status::error;
        }
        F::write_header(memory_ + n.element_, n.type_, static_cast<std::uint32_t>(length), net_,
                        legacy_);
        close(n);
        used_ += F::header + length;
        ++count_;
        arrays::write_count(data_, count_, net_);
        return status::ok;
    }

    /// Drops the nested element `n`, the one started last and still open,
    /// with everything added into it: the array it was started in is left
    /// as it was before.  status::bad_param when `n` is not that element.
    status cancel_nested(const nest &n) noexcept {
        if (!innermost(n)) return status::bad_param;
        close(n);
        return status::ok;
    }

    /// Bytes of the array so far, count word included (0 for a builder
    /// without memory); open nested elements are not counted.
    std::size_t size() const noexcept { return nested() ? outermost_used_ : used_; }
    /// Elements added (to the outermost array).
    std::size_t count() const noexcept { return nested() ? outermost_count_ : count_; }
    /// The memory's usable size in bytes.
    std::size_t capacity() const noexcept { return capacity_ + offset_of_array(); }
    /// The array's first byte (the caller's memory).
    const std::uint8_t *data() const noexcept { return memory_; }
    /// The byte order of the array's header fields.
    order byte_order() const noexcept { return net_ ? order::network : order::host; }
    /// A view of the array as it is now (an empty one for a builder
    /// without memory).
    tlv::view<Layout> view() const noexcept {
        if (used_ == 0) return tlv::view<Layout>(detail::empty_array, 0, 4, net_, legacy_);
        return tlv::view<Layout>(memory_, static_cast<std::uint32_t>(count()),
                                 static_cast<std::uint32_t>(size()), net_, legacy_);
    }

private:
    friend class growing_builder<Layout>;

    // Where the array being added to begins, from the memory's first byte:
    // 0 unless a nested element is open.
    std::size_t offset_of_array() const noexcept { return static_cast<std::size_t>(data_ - memory_); }
    bool nested() const noexcept { return data_ != memory_; }
    // Bytes in use from the memory's first byte, open nested elements
    // included.
    std::size_t in_use() const noexcept { return offset_of_array() + used_; }
    bool innermost(const nest &n) const noexcept {
        return nested() && n.element_ + F::header == offset_of_array();
    }
    // Goes back to the array that `n` was started in, as it was then.
    void close(const nest &n) noexcept {
        capacity_ += n.element_ - n.array_ + F::header;
        data_ = memory_ + n.array_;
        used_ = n.element_ - n.array_;
        count_ = arrays::read_count(data_, net_);
    }

    // Moves the builder onto a copy of its memory's bytes at `memory`.
    void move_to(std::uint8_t *memory, std::size_t capacity) noexcept {
        const std::size_t array = offset_of_array();
        memory_ = memory;
        data_ = memory + array;
        capacity_ = (capacity > detail::largest_array ? detail::largest_array : capacity) - array;
    }

    // The array being added to: the outermost one, or the array of the
    // nested element opened last.  add() writes only through these.
    std::uint8_t *data_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    std::uint32_t count_ = 0;
    bool net_;
    bool legacy_;
    // The memory's first byte, and while a nested element is open the
    // outermost array's size and count before it.
    std::uint8_t *memory_;
    std::size_t outermost_used_ = 0;
    std::uint32_t outermost_count_ = 0;
};

/**
 * Builds an array of a layout in memory that it owns and grows as needed
 * (allocated with tlvu_malloc, released with tlvu_free and its length).
 * Move-only.  The adds, nested elements included, answer as builder's do,
 * status::no_memory also when the memory cannot grow (the array is then
 * left as it was).  release() hands the array over as a tlv::buffer.
 */
template <class Layout>
class growing_builder : public detail::typed_adds<growing_builder<Layout>> {
public:
    using detail::typed_adds<growing_builder<Layout>>::add;

    /// A builder of an empty array in byte order `o`; nothing is allocated
    /// before the first add.
    explicit growing_builder(order o) noexcept : builder_(nullptr, 0, o) {}
    growing_builder(const growing_builder &) = delete;
    growing_builder &operator=(const growing_builder &) = delete;
    /// Takes over `other`'s array; `other` is left empty.
    growing_builder(growing_builder &&other) noexcept
        : builder_(other.builder_), allocated_(std::exchange(other.allocated_, 0)) {
        other.builder_ = builder<Layout>(nullptr, 0, other.byte_order());
    }
    /// Releases this array and takes over `other`'s.
    growing_builder &operator=(growing_builder &&other) noexcept {
        if (this != &other) {
            growing_builder taken(std::move(other));
            std::swap(builder_, taken.builder_);
            std::swap(allocated_, taken.allocated_);
        }
        return *this;
    }
    /// Releases the memory.
    ~growing_builder() {
        if (allocated_ != 0) tlvu_free(builder_.memory_, allocated_);
    }

    /// Appends an element, growing the memory when it is full; see
    /// builder::add.
    status add(std::uint32_t type, const void *value, std::size_t length) noexcept {
        if (value == nullptr && length != 0) return status::bad_param;
        const status s = builder_.add(type, value, length);
        if (s != status::no_memory) return s;
        using rules = arrays::Rules<typename detail::form<Layout>::normal>;
        if (!grow_by(rules::exact_size(length))) return status::no_memory;
        return builder_.add(type, value, length);
    }

    /// Starts a nested element, growing the memory when it is full; see
    /// builder::start_nested.
    result<nest> start_nested(std::uint32_t type) noexcept {
        result<nest> opened = builder_.start_nested(type);
        if (opened.error() != status::no_memory) return opened;
        if (!grow_by(detail::form<Layout>::header + 4)) return status::no_memory;
        return builder_.start_nested(type);
    }
    /// Ends the nested element `n`; see builder::end_nested.
    status end_nested(const nest &n) noexcept { return builder_.end_nested(n); }
    /// Drops the nested element `n`; see builder::cancel_nested.
    status cancel_nested(const nest &n) noexcept { return builder_.cancel_nested(n); }

    /// Bytes of the array so far, count word included (0 before the first
    /// add); open nested elements are not counted.
    std::size_t size() const noexcept { return builder_.size(); }
    /// Elements added (to the outermost array).
    std::size_t count() const noexcept { return builder_.count(); }
    /// The byte order of the array's header fields.
    order byte_order() const noexcept { return builder_.byte_order(); }
    /// A view of the array as it is now.
    tlv::view<Layout> view() const noexcept { return builder_.view(); }

    /// Hands the array over (size() bytes, in a block of its allocated
    /// length; open nested elements are dropped) and starts again with an
    /// empty array.
    buffer release() noexcept {
        buffer b = buffer::adopt(builder_.memory_, allocated_, builder_.size());
        builder_ = builder<Layout>(nullptr, 0, byte_order());
        allocated_ = 0;
        return b;
    }

private:
    // Makes room for `more` bytes after those in use.
    bool grow_by(std::uint64_t more) noexcept {
        const std::uint64_t used = builder_.used_ == 0 ? 4 : builder_.in_use();
        const std::uint64_t need = used + more;
        return need <= detail::largest_array && grow(need);
    }

    // Moves the array into a block of at least `need` bytes.
    bool grow(std::uint64_t need) noexcept {
        std::uint64_t size = allocated_ < 64 ? 64 : std::uint64_t{allocated_} * 2;
        if (size < need) size = need;
        if (size > detail::largest_array) size = detail::largest_array;
        auto *block = static_cast<std::uint8_t *>(tlvu_malloc(static_cast<std::uint32_t>(size)));
        if (block == nullptr) return false;
        if (allocated_ == 0) {
            arrays::write_count(block, 0, builder_.net_);
            builder_.used_ = 4;
        } else {
            std::memcpy(block, builder_.memory_, builder_.in_use());
            tlvu_free(builder_.memory_, allocated_);
        }
        builder_.move_to(block, static_cast<std::size_t>(size));
        allocated_ = static_cast<std::uint32_t>(size);
        return true;
    }

    builder<Layout> builder_;
    std::uint32_t allocated_ = 0;
};

// ---- typed template-table calls -----------------------------------------------------

namespace detail {

/// The entry the engine maps `type` to (its first entry of that type that
/// is not a group member other than the head), or NULL.
inline const tlvu_template_entry *entry_for(const tlvu_template_table *t,
                                            std::uint32_t type) noexcept {
    for (const tlvu_template_entry *e = entries(t); !tlv_entry_is_terminator(e); ++e)
        if (e->type == type && !tlv_entry_is_group_member(e)) return e;
    return nullptr;
}

/// True for an array entry (fixed or variable).
inline bool is_array(const tlvu_template_entry *e) noexcept { return tlv_entry_is_array(e) != 0; }

/// True for an entry whose values its callbacks make and read.
inline bool is_userdef(const tlvu_template_entry *e) noexcept {
    return tlv_entry_is_userdef(e) != 0;
}

/// Bytes that storing one value of entry `e` (one element of an array
/// entry) writes from its target: -1 when it writes before the target or
/// its extent is not a fixed number.  A user-defined element of an array
/// is given its slot of elem_sz bytes; a user-defined value outside an
/// array is given the whole structure, which no fixed extent describes.
inline std::int64_t value_extent(const tlvu_template_entry *e) noexcept {
    if (is_userdef(e)) return is_array(e) ? e->elem_sz : -1;
    if (e->sub_table != nullptr) {
        if (has_variable_part(e->sub_table)) return -1;
        const std::int64_t whole = e->sub_table->struct_size;
        return whole > e->elem_sz ? whole : e->elem_sz;
    }
    if (tlv_entry_has(e, TLVU_EF_GROUP_HEAD) && !is_array(e)) {
        std::int64_t end = e->elem_sz;
        for (const tlvu_template_entry *m = e + 1;
             !tlv_entry_is_terminator(m) && m->type == e->type && tlv_entry_is_group_member(m);
             ++m) {
            const std::int64_t from = std::int64_t{m->offset} - e->offset;
            if (from < 0) return -1;
            if (from + m->elem_sz > end) end = from + m->elem_sz;
        }
        return end;
    }
    return e->elem_sz;
}

/// Whether a target of `size` bytes can take a value of entry `e`.
inline bool fits(const tlvu_template_entry *e, std::size_t size) noexcept {
    const std::int64_t extent = value_extent(e);
    return extent >= 0 && static_cast<std::uint64_t>(extent) <= size;
}

}  // namespace detail

/**
 * The elements of one array field read straight out of a 16-bit array,
 * one E at a time (the library's field iterator underneath): a single-pass
 * range.  The walk stops at the end of the field's run of elements or at
 * the first failure; end_status() then tells which: status::ok for the end
 * of the run, otherwise the failure (status::truncated when the bytes end
 * inside the run, ...).  The library reports a failure before the field's
 * first element as the field being absent, so such a walk reads as an
 * empty range with status::ok; check the array first to rule that out.
 */
template <class E>
class field_range {
public:
    /// Input iterator over the elements.
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;  ///< single pass
        using value_type = E;                               ///< what it yields
        using difference_type = std::ptrdiff_t;             ///< distance type
        using pointer = const E *;                          ///< pointer to an element
        using reference = const E &;                        ///< reference to an element

        /// The current element.
        const E &operator*() const noexcept { return range_->current_; }
        /// Member access to the current element.
        const E *operator->() const noexcept { return &range_->current_; }
        /// Reads the next element.
        iterator &operator++() noexcept {
            if (!range_->step()) range_ = nullptr;
            return *this;
        }
        /// Iterators are equal when both are at the end or at the same range.
        bool operator==(const iterator &other) const noexcept { return range_ == other.range_; }
        /// Negation of ==.
        bool operator!=(const iterator &other) const noexcept { return range_ != other.range_; }

    private:
        friend class field_range;
        explicit iterator(field_range *range) noexcept : range_(range) {}
        field_range *range_;
    };

    /// Reads the first element; the range is walked once.
    iterator begin() noexcept { return iterator(step() ? this : nullptr); }
    /// The end of the run.
    iterator end() noexcept { return iterator(nullptr); }
    /// status::ok while the walk goes on and when it reached the end of the
    /// run; else what stopped it.
    status end_status() const noexcept { return end_; }

    /// A range over the iterator record `itr` (made by tlvu_field_itr_init,
    /// or by tlvu_prepared_field_itr_init under `prepared`, which must then
    /// outlive the range).
    explicit field_range(const tlvu_field_itr &itr,
                         const tlvu_prepared_table *prepared = nullptr) noexcept
        : itr_(itr), prepared_(prepared) {}

private:
    bool step() noexcept {
        if (done_) return false;
        const std::int32_t rc = prepared_ != nullptr
                                    ? tlvu_prepared_field_itr_get_next(&current_, &itr_, prepared_)
                                    : tlvu_field_itr_get_next(&current_, &itr_);
        if (rc == TLV_RC_OK) return true;
        done_ = true;
        end_ = rc == TLV_RC_NOT_FOUND ? status::ok : to_status(rc);
        return false;
    }

    tlvu_field_itr itr_;
    const tlvu_prepared_table *prepared_;
    E current_{};
    status end_ = status::ok;
    bool done_ = false;
};

/// How a tlv::table decodes what does not match its table.
enum class decoding : std::uint8_t {
    /// Refuse it (TLVU_CF_STRICT): a value whose length differs from its
    /// field's, a field received twice, a from_tlv_fn that fails, a string
    /// that does not fit or holds a NUL byte; caller memory is zero-filled
    /// first, so an absent field reads 0.  The default.
    strict,
    /// Store what fits and go on, as the C calls do by default.
    lenient
};

/**
 * How many TLVs a decode stored into each entry of the table's top level,
 * as the library's re-entrant decode counts them: the elements of an array
 * entry; 1 for a field that was received (more when it came more than
 * once, which a strict decode refuses) and 0 for an absent one, so a count
 * above 0 is the field's presence.  Entries are numbered as in the table,
 * from 0; a group is counted at its head.  The entries of nested
 * structures are not counted.
 *
 * The counts of up to inline_entries entries are held in the object; a
 * larger table's are held in a block from tlvu_malloc, released with the
 * object.  It refers to the table for lookups by type: the table must
 * outlive it.  Move-only.
 */
class field_counts {
public:
    /// Entries whose counts need no allocation.
    static constexpr std::size_t inline_entries = 32;

    field_counts(const field_counts &) = delete;
    field_counts &operator=(const field_counts &) = delete;
    /// Takes over `other`'s counts.
    field_counts(field_counts &&) noexcept = default;
    /// Takes over `other`'s counts.
    field_counts &operator=(field_counts &&) noexcept = default;

    /// Number of entries counted: the top-level table's, before its
    /// terminator.
    std::size_t size() const noexcept { return entries_; }
    /// How many TLVs went into entry `entry` (0 past the last entry).
    std::int32_t count_at(std::size_t entry) const noexcept {
        return entry < entries_ ? slots()[entry] : 0;
    }
    /// Whether entry `entry` received a TLV.
    bool present_at(std::size_t entry) const noexcept { return count_at(entry) > 0; }
    /// How many TLVs of `type` were stored: the count of the entry the
    /// decode maps the type to (0 when none does).
    std::int32_t count_of(std::uint32_t type) const noexcept {
        const std::size_t entry = entry_index(type);
        return entry < entries_ ? slots()[entry] : 0;
    }
    /// Whether a TLV of `type` was stored.
    bool present(std::uint32_t type) const noexcept { return count_of(type) > 0; }

private:
    template <class T>
    friend class table;
    template <class T>
    friend class codec;
    template <class T>
    friend class prepared_table;

    field_counts(const tlvu_template_table *t, std::size_t entries, buffer spill) noexcept
        : table_(t), entries_(entries), spill_(std::move(spill)) {}

    // Room for the counts of the entries of `t` (which is not NULL).
    static result<field_counts> for_table(const tlvu_template_table *t) {
        std::size_t n = 0;
        for (const tlvu_template_entry *e = detail::entries(t); !tlv_entry_is_terminator(e); ++e)
            ++n;
        return for_entries(t, n);
    }
    // Room for the counts of the `n` entries of `t`.
    static result<field_counts> for_entries(const tlvu_template_table *t, std::size_t n) {
        if (n <= inline_entries) return field_counts(t, n, buffer());
        if (n > UINT32_MAX / sizeof(std::int32_t)) return status::no_memory;
        const auto bytes = static_cast<std::uint32_t>(n * sizeof(std::int32_t));
        void *block = tlvu_malloc(bytes);
        if (block == nullptr) return status::no_memory;
        return field_counts(t, n, buffer::adopt(block, bytes, bytes));
    }

    std::int32_t *slots() noexcept {
        return spill_.empty() ? inline_ : reinterpret_cast<std::int32_t *>(spill_.data());
    }
    const std::int32_t *slots() const noexcept {
        return spill_.empty() ? inline_ : reinterpret_cast<const std::int32_t *>(spill_.data());
    }
    std::size_t entry_index(std::uint32_t type) const noexcept;

    const tlvu_template_table *table_;
    std::size_t entries_;
    std::int32_t inline_[inline_entries] = {};
    buffer spill_;
};

/**
 * A structure that the library allocated and decoded, with its variable
 * part (a tlv::owned<T>), and the counts of what the decode stored into it.
 * A result<decoded<T>> converts to a result<owned<T>> for callers that
 * need no counts.
 */
template <class T>
class decoded : public owned<T> {
public:
    /// The object `object`, with the counts of its decode.
    decoded(owned<T> object, field_counts counts) noexcept
        : owned<T>(std::move(object)), counts_(std::move(counts)) {}

    /// What the decode stored into each entry.
    const field_counts &counts() const noexcept { return counts_; }

private:
    field_counts counts_;
};

template <class T>
class prepared_table;

/**
 * Typed calls of the template-table engine for structures of type T, under
 * a table the application declared for T (tlv/template.h).  The table must
 * describe T: its struct_size must be sizeof(T), else every call answers
 * status::bad_param.  T is a plain C-style structure (trivially copyable);
 * a variable part follows it in memory as the engine lays it out.
 *
 * Arrays are the engine's 16-bit arrays, in the byte order the table's
 * flags name.  Calls that read an array take its bytes and their number;
 * none reads outside them.  A table object only refers to the table: the
 * table must outlive it.
 *
 * Decoding and single-field access go through the library's re-entrant
 * calls, which write nothing into the table (no cur_idx, no group_len), so
 * any number of threads may use one table at once; the counts of a decode
 * come back with its result.  They decode strictly unless the table object
 * was made with decoding::lenient (or taken with lenient()); the element
 * ranges follow the same choice.
 */
template <class T>
class table {
    static_assert(std::is_trivially_copyable<T>::value,
                  "tlv::table<T> encodes and decodes plain structures");

public:
    /// The typed calls under `t` (which must describe T), taken on trust;
    /// check() is the way for a table that may be wrong.
    explicit table(tlvu_template_table *t, decoding mode = decoding::strict) noexcept
        : table_(t), variable_(detail::has_variable_part(t)), mode_(mode) {}

    /// The typed calls under `t` once the library's table check
    /// (tlvu_table_check) accepted it and its struct_size is sizeof(T);
    /// status::bad_param otherwise (the library's check prints the entry
    /// and the rule it breaks).
    static result<table> check(tlvu_template_table *t, decoding mode = decoding::strict) {
        if (t == nullptr) return status::bad_param;
        const std::int32_t rc = tlvu_table_check(t, nullptr);
        if (rc != TLV_RC_OK) return to_status(rc);
        if (t->struct_size != static_cast<std::int32_t>(sizeof(T))) return status::bad_param;
        return table(t, mode);
    }

    /// The same calls, decoding leniently (decoding::lenient).
    table lenient() const noexcept {
        table t = *this;
        t.mode_ = decoding::lenient;
        return t;
    }

    /// Fills the count members of a structure decoded from the `size`
    /// bytes at `array` (tlvc generates one per message with arrays: the
    /// engine sets the count of a bounded fixed array, TLVU_EF_COUNTED,
    /// itself, but knows nothing of the members that count a variable
    /// array's elements).
    using count_filler = void (*)(void *object, const void *array, std::int32_t size);

    /// The same calls, each successful decode followed by `fill` on the
    /// decoded structure (the binding NAME_tlv_table() of a generated
    /// header passes its message's, so that the count members hold the
    /// elements decoded, in nested structures too).
    table with_counts(count_filler fill) const noexcept {
        table t = *this;
        t.fill_ = fill;
        return t;
    }

    /// The same calls under a prepared table (tlvu_table_prepare): the
    /// lookups of a type cost the same whatever the table's size.  The
    /// table (and every table it reaches) must not change while the
    /// prepared object lives.  status::bad_param for a NULL table or one
    /// that does not describe T; status::no_memory when the library cannot
    /// allocate it.
    result<prepared_table<T>> prepare() const;

    /// The C table.
    tlvu_template_table *get() const noexcept { return table_; }
    /// How this object decodes.
    decoding mode() const noexcept { return mode_; }
    /// True when decoding can need memory past sizeof(T) (a variable part).
    bool has_variable_part() const noexcept { return variable_; }

    /// The byte size of the array that encoding `object` produces
    /// (tlvu_table_size); status::bad_param when it does not fit 32 bits.
    result<std::size_t> size(const T &object) const {
        if (!describes_t()) return status::bad_param;
        const std::int32_t n = tlvu_table_size(table_, mutable_object(object));
        if (n < 0) return status::bad_param;
        return static_cast<std::size_t>(n);
    }

    /// Encodes `object` into memory the library allocates
    /// (tlvu_table_convert_struct_to_tlv); the buffer's size() is the
    /// array's.  Failures are the C call's statuses.
    result<buffer> encode(const T &object) const {
        if (!describes_t()) return status::bad_param;
        void *out = nullptr;
        std::int32_t length = 0, used = 0;
        const std::int32_t rc = tlvu_table_convert_struct_to_tlv(&out, &length, table_,
                                                                 mutable_object(object), 0, &used, 0);
        buffer b = buffer::adopt(out, static_cast<std::uint32_t>(length), static_cast<std::size_t>(used));
        if (rc != TLV_RC_OK) return to_status(rc);
        return b;
    }

    /// Encodes `object` into the `capacity` bytes at `memory`; returns the
    /// array's size.  status::bad_param for NULL memory or fewer than 4
    /// bytes; status::error when it does not fit (the memory then holds
    /// the elements written before, as with the C call).
    result<std::size_t> encode(const T &object, void *memory, std::size_t capacity) const {
        if (!describes_t() || memory == nullptr || capacity < 4) return status::bad_param;
        void *out = memory;
        std::int32_t length = detail::alloc32(capacity), used = 0;
        const std::int32_t rc = tlvu_table_convert_struct_to_tlv(
            &out, &length, table_, mutable_object(object), 0, &used, TLVU_CF_CALLER_MEM);
        if (rc != TLV_RC_OK) return to_status(rc);
        return static_cast<std::size_t>(used);
    }

    /**
     * Decodes the array in the `size` bytes at `array` into `object`
     * (tlvu_table_convert_tlv_to_struct_r with the caller's memory) and
     * returns what it stored into each entry.  When the table has a
     * variable part, the size the array needs is taken first and
     * status::no_memory returned if it exceeds sizeof(T).  With
     * `report_unknown`, status::unknown_type tells that elements of
     * unmapped types were skipped, at any level: the rest is decoded all
     * the same.  The result's report() tells where and why a failed decode
     * refused the array (tlvu_table_convert_tlv_to_struct_report).  Strictly
     * (see decoding::strict) a value that does not match its entry is
     * refused with status::error, or a failing from_tlv_fn's status.
     * status::truncated for fewer than 4 bytes; else the C call's statuses.
     * After a failure `object` may hold part of the array.
     */
    reported<field_counts> decode(const void *array, std::size_t size, T &object,
                                  bool report_unknown = false) const {
        if (!describes_t()) return {status::bad_param, decode_reason::none};
        return decode_into(array, size, &object, sizeof(T), report_unknown);
    }

    /// As decode(array, size, object, report_unknown) into the `capacity`
    /// bytes at `memory`, which may hold a variable part after the
    /// structure; status::no_memory when the array needs more (or the
    /// counts of a table of more than field_counts::inline_entries entries
    /// cannot be allocated).
    reported<field_counts> decode_into(const void *array, std::size_t size, void *memory,
                                       std::size_t capacity, bool report_unknown = false) const {
        return decode_into_with(bare_calls{table_}, array, size, memory, capacity, report_unknown);
    }

    /// Decodes into a structure that the library allocates, with its
    /// variable part; it is released correctly with the decoded object,
    /// which also holds the counts.  Failures are the C calls' statuses
    /// (elements of unmapped types are skipped silently); nothing stays
    /// allocated after one.  The result's report() tells where and why a
    /// failed decode refused the array, as decode_into's does.
    reported<decoded<T>> decode(const void *array, std::size_t size) const {
        return decode_with(bare_calls{table_}, array, size);
    }

    /// decode(bytes, size) of a tlv::bytes.
    reported<decoded<T>> decode(tlv::bytes array) const { return decode(array.data(), array.size()); }

    /**
     * The value of the first element of `type` in the array, stored as
     * decoding would store it into its field (tlvu_get_field_r).  F must be
     * able to take it: at least the field's size (a group: from the head
     * to its last member; a nested structure: its whole structure, without
     * a variable part), and for a user-defined entry (TLVU_EF_USERDEF) F
     * must be T itself, since its from_tlv_fn is written to decode into the
     * whole structure; else status::bad_param (the entry is found at run
     * time, so this cannot be refused at compile time).  status::bad_param
     * too for a type above 65535 and for an array field (read those with
     * elements()); status::not_found when no entry maps the type, and
     * (from the library) when the element is missing or the bytes end
     * first.  Strictly, a value that does not match its entry is refused
     * with status::error.
     */
    template <class F>
    reported<F> get_field(const void *array, std::size_t size, std::uint32_t type) const {
        return get_field_with<F>(bare_calls{table_}, array, size, type);
    }

    /**
     * The elements of the array field of `type` in the array, as a range
     * of E (the library's field iterator, strict unless this object decodes
     * leniently).  E must be able to take one element (see get_field; a
     * user-defined element is given its slot of the entry's elem_sz
     * bytes), else status::bad_param; status::bad_param also for a type
     * above 65535 or a field that is not an array; status::not_found when
     * no entry maps the type.
     */
    template <class E>
    result<field_range<E>> elements(const void *array, std::size_t size, std::uint32_t type) const {
        static_assert(std::is_trivially_copyable<E>::value, "elements are plain values");
        if (table_ == nullptr || array == nullptr || type > UINT16_MAX) return status::bad_param;
        if (size < 4) return status::truncated;
        const tlvu_template_entry *e = detail::entry_for(table_, type);
        if (e == nullptr) return status::not_found;
        if (!detail::is_array(e) || !detail::fits(e, sizeof(E))) return status::bad_param;
        tlvu_field_itr itr;
        const std::int32_t rc = tlvu_field_itr_init(&itr, array, detail::alloc32(size), table_,
                                                    call_flags(0, false),
                                                    static_cast<std::uint16_t>(type));
        if (rc != TLV_RC_OK) return to_status(rc);
        return field_range<E>(itr);
    }

private:
    friend class prepared_table<T>;

    // The engine calls behind decode, decode_into and get_field: those of
    // the bare table here; prepared_table<T> passes those of its prepared
    // table to the same cores, so both give the same results and reports.
    struct bare_calls {
        tlvu_template_table *t;

        std::int32_t size_of(std::int32_t *need, const void *array,
                             std::int32_t alloc) const noexcept {
            return tlvu_table_get_struct_size_from_tlv(need, array,
                                                       static_cast<std::uint32_t>(alloc), t);
        }
        std::int32_t decode(void **target, const void *array, std::int32_t alloc,
                            std::uint32_t flags, std::int32_t *counts,
                            tlvu_decode_report *report) const noexcept {
            return tlvu_table_convert_tlv_to_struct_report(target, array, alloc, t, flags, counts,
                                                           -1, report);
        }
        std::int32_t field(void *value, const void *array, std::int32_t alloc, std::uint32_t type,
                           std::uint32_t flags, tlvu_decode_report *report) const noexcept {
            return tlvu_get_field_report(value, array, alloc, type, flags, t, report);
        }
        const tlvu_template_entry *entry_for(std::uint32_t type) const noexcept {
            return detail::entry_for(t, type);
        }
        result<field_counts> counts() const { return field_counts::for_table(t); }
    };

    template <class Calls>
    reported<field_counts> decode_into_with(const Calls &calls, const void *array,
                                            std::size_t size, void *memory, std::size_t capacity,
                                            bool report_unknown) const {
        if (table_ == nullptr || array == nullptr || memory == nullptr)
            return {status::bad_param, decode_reason::none};
        if (size < 4)
            return {status::truncated, decode_reason::truncated, 4, static_cast<std::int32_t>(size)};
        const auto room = static_cast<std::int32_t>(capacity > INT32_MAX ? INT32_MAX : capacity);
        if (table_->struct_size < 0 || static_cast<std::size_t>(table_->struct_size) > capacity)
            return {status::no_memory, decode_reason::capacity, table_->struct_size, room};
        const std::int32_t alloc = detail::alloc32(size);
        if (variable_) {
            std::int32_t need = 0;
            const std::int32_t rc = calls.size_of(&need, array, alloc);
            if (rc != TLV_RC_OK) return {to_status(rc), decode_reason::bad_array};
            if (need < 0 || static_cast<std::size_t>(need) > capacity)
                return {status::no_memory, decode_reason::capacity, need, room};
        }
        result<field_counts> counts = calls.counts();
        if (!counts) return {counts.error(), decode_reason::none};
        void *target = memory;
        tlvu_decode_report report;
        const std::int32_t rc =
            calls.decode(&target, array, alloc, call_flags(TLVU_CF_CALLER_MEM, report_unknown),
                         counts->slots(), &report);
        if (rc != TLV_RC_OK) return {to_status(rc), decode_report(report)};
        if (fill_ != nullptr) fill_(memory, array, alloc);
        return {std::move(counts), decode_report(report)};
    }

    template <class Calls>
    reported<decoded<T>> decode_with(const Calls &calls, const void *array,
                                     std::size_t size) const {
        if (!describes_t() || array == nullptr) return {status::bad_param, decode_reason::none};
        if (size < 4)
            return {status::truncated, decode_reason::truncated, 4, static_cast<std::int32_t>(size)};
        const std::int32_t alloc = detail::alloc32(size);
        result<field_counts> counts = calls.counts();
        if (!counts) return {counts.error(), decode_reason::none};
        void *object = nullptr;
        tlvu_decode_report report;
        const std::int32_t rc =
            calls.decode(&object, array, alloc, call_flags(0, false), counts->slots(), &report);
        // The size of the structure it allocated: that of its size pass,
        // which succeeds again (and prints nothing) once the decode has
        // allocated.  A failure's one line is the decode's.
        std::int32_t need = 0;
        if (object != nullptr && calls.size_of(&need, array, alloc) != TLV_RC_OK) need = 0;
        owned<T> o = owned<T>::adopt(object, static_cast<std::uint32_t>(need));
        if (rc != TLV_RC_OK) return {to_status(rc), decode_report(report)};
        if (o.get() == nullptr) return {status::bad_param, decode_reason::none};
        if (fill_ != nullptr) fill_(object, array, alloc);
        return {decoded<T>(std::move(o), std::move(*counts)), decode_report(report)};
    }

    template <class F, class Calls>
    reported<F> get_field_with(const Calls &calls, const void *array, std::size_t size,
                               std::uint32_t type) const {
        static_assert(std::is_trivially_copyable<F>::value, "fields are plain values");
        if (table_ == nullptr || array == nullptr || type > UINT16_MAX)
            return {status::bad_param, decode_reason::none};
        if (size < 4)
            return {status::truncated, decode_reason::truncated, 4, static_cast<std::int32_t>(size)};
        const tlvu_template_entry *e = calls.entry_for(type);
        if (e == nullptr) return {status::not_found, decode_reason::none};
        if (detail::is_array(e) || !takes<F>(e)) return {status::bad_param, decode_reason::none};
        F value{};
        tlvu_decode_report report;
        const std::int32_t rc = calls.field(&value, array, detail::alloc32(size), type,
                                            call_flags(0, false), &report);
        if (rc != TLV_RC_OK) return {to_status(rc), decode_report(report)};
        return {value, decode_report(report)};
    }

    // Whether storage of type F can take one value of the non-array entry
    // `e`.
    template <class F>
    static bool takes(const tlvu_template_entry *e) noexcept {
        if (detail::is_userdef(e)) return std::is_same<F, T>::value;
        return detail::fits(e, sizeof(F));
    }

    std::uint32_t call_flags(std::uint32_t base, bool report_unknown) const noexcept {
        return base | (mode_ == decoding::strict ? TLVU_CF_STRICT : 0u) |
               (report_unknown ? TLVU_CF_REPORT_UNKNOWN : 0u);
    }
    bool describes_t() const noexcept {
        return table_ != nullptr && table_->struct_size == static_cast<std::int32_t>(sizeof(T));
    }
    // The engine takes structures as void *; encoding only reads them.
    static void *mutable_object(const T &object) noexcept {
        return const_cast<void *>(static_cast<const void *>(&object));
    }

    tlvu_template_table *table_;
    bool variable_;
    decoding mode_;
    count_filler fill_ = nullptr;
};

/**
 * The compiled codecs that tlvc(1) generates for a message T: the C
 * functions of NAME.tlv.h, which give the bytes and statuses of the engine
 * under the message's table without reading it.  The two decodes with a
 * report may be left NULL (functions listed by hand before they existed):
 * the codec then decodes without one, and a failure's report holds its
 * status only.
 */
template <class T>
struct compiled_functions {
    std::int32_t (*encoded_size)(const T *s);  ///< NAME_encoded_size
    std::int32_t (*encode)(const T *s, void *buf, std::int32_t buf_len,
                           std::int32_t *used_len);  ///< NAME_encode
    std::int32_t (*encode_alloc)(const T *s, void **buf, std::int32_t *buf_len,
                                 std::int32_t *used_len);  ///< NAME_encode_alloc
    std::int32_t (*decoded_size)(std::int32_t *size, const void *array,
                                 std::int32_t alloc);  ///< NAME_decoded_size
    std::int32_t (*decode)(T *s, std::int32_t capacity, const void *array, std::int32_t alloc,
                           std::uint32_t flags, std::int32_t *counts);  ///< NAME_decode
    std::int32_t (*decode_alloc)(T **s, std::int32_t *size, const void *array, std::int32_t alloc,
                                 std::uint32_t flags, std::int32_t *counts);  ///< NAME_decode_alloc
    /// NAME_decode_report
    std::int32_t (*decode_report)(T *s, std::int32_t capacity, const void *array,
                                  std::int32_t alloc, std::uint32_t flags, std::int32_t *counts,
                                  tlvu_decode_report *report) = nullptr;
    /// NAME_decode_alloc_report
    std::int32_t (*decode_alloc_report)(T **s, std::int32_t *size, const void *array,
                                        std::int32_t alloc, std::uint32_t flags,
                                        std::int32_t *counts, std::int32_t max_size,
                                        tlvu_decode_report *report) = nullptr;
};

/**
 * Typed calls of a message's compiled codecs (a generated header's
 * NAME_codec() makes one): the calls of tlv::table<T>, with the same
 * results, through code that reads no table, so any number of threads
 * may use them at once.  Decoding fills the count members of the
 * structure at every level.  Strict unless made lenient (lenient()).
 */
template <class T>
class codec {
    static_assert(std::is_trivially_copyable<T>::value,
                  "tlv::codec<T> encodes and decodes plain structures");

public:
    /// The calls of `functions`, the codecs of the message whose template
    /// table is `t` (which only names the types of the counts).
    codec(const compiled_functions<T> &functions, tlvu_template_table *t,
          decoding mode = decoding::strict) noexcept
        : fn_(functions), table_(t), mode_(mode) {}

    /// The same calls, decoding leniently (decoding::lenient).
    codec lenient() const noexcept {
        codec c = *this;
        c.mode_ = decoding::lenient;
        return c;
    }
    /// How this object decodes.
    decoding mode() const noexcept { return mode_; }
    /// The message's template table, for the engine's calls.
    tlvu_template_table *table() const noexcept { return table_; }

    /// The byte size of the array that encoding `object` produces;
    /// status::bad_param when it does not fit 32 bits or nests too deep.
    result<std::size_t> size(const T &object) const {
        const std::int32_t n = fn_.encoded_size(&object);
        if (n < 0) return status::bad_param;
        return static_cast<std::size_t>(n);
    }

    /// Encodes `object` into memory the library allocates; the buffer's
    /// size() is the array's.
    result<buffer> encode(const T &object) const {
        void *out = nullptr;
        std::int32_t length = 0, used = 0;
        const std::int32_t rc = fn_.encode_alloc(&object, &out, &length, &used);
        if (rc != TLV_RC_OK) return to_status(rc);
        return buffer::adopt(out, static_cast<std::uint32_t>(length), static_cast<std::size_t>(used));
    }

    /// Encodes `object` into the `capacity` bytes at `memory`; returns the
    /// array's size.  status::bad_param for NULL memory or fewer than 4
    /// bytes; status::error when it does not fit.
    result<std::size_t> encode(const T &object, void *memory, std::size_t capacity) const {
        if (memory == nullptr || capacity < 4) return status::bad_param;
        std::int32_t used = 0;
        const std::int32_t rc = fn_.encode(&object, memory, detail::alloc32(capacity), &used);
        if (rc != TLV_RC_OK) return to_status(rc);
        return static_cast<std::size_t>(used);
    }

    /// The bytes a structure decoded from the `size` bytes at `array`
    /// takes, its variable part included.
    result<std::size_t> decoded_size(const void *array, std::size_t size) const {
        if (array == nullptr) return status::bad_param;
        if (size < 4) return status::truncated;
        std::int32_t need = 0;
        const std::int32_t rc = fn_.decoded_size(&need, array, detail::alloc32(size));
        if (rc != TLV_RC_OK) return to_status(rc);
        return static_cast<std::size_t>(need);
    }

    /// Decodes into a structure that the library allocates, with its
    /// variable part; the decoded object releases it and holds the counts.
    /// Elements of unmapped types are skipped; nothing stays allocated
    /// after a failure.  The result's report() tells where and why a
    /// failed decode refused the array, its steps named after the fields
    /// (report().line(): "flow.src.addr: length 2 differs from 16 at
    /// offset 37").
    reported<decoded<T>> decode(const void *array, std::size_t size) const {
        if (array == nullptr) return {status::bad_param, decode_reason::none};
        if (size < 4)
            return {status::truncated, decode_reason::truncated, 4, static_cast<std::int32_t>(size)};
        result<field_counts> counts = field_counts::for_table(table_);
        if (!counts) return {counts.error(), decode_reason::none};
        T *object = nullptr;
        std::int32_t length = 0;
        tlvu_decode_report report;
        const std::int32_t rc =
            fn_.decode_alloc_report != nullptr
                ? fn_.decode_alloc_report(&object, &length, array, detail::alloc32(size),
                                          flags(false), counts->slots(), -1, &report)
                : without_report(fn_.decode_alloc(&object, &length, array, detail::alloc32(size),
                                                  flags(false), counts->slots()),
                                 &report);
        owned<T> o = owned<T>::adopt(object, static_cast<std::uint32_t>(length));
        if (rc != TLV_RC_OK) return {to_status(rc), decode_report(report)};
        if (o.get() == nullptr) return {status::bad_param, decode_reason::none};
        return {decoded<T>(std::move(o), std::move(*counts)), decode_report(report)};
    }

    /// decode(bytes, size) of a tlv::bytes.
    reported<decoded<T>> decode(tlv::bytes array) const { return decode(array.data(), array.size()); }

    /// Decodes into `object` and returns what it stored into each entry;
    /// status::no_memory when the array needs a variable part (use
    /// decode_into).  With `report_unknown`, status::unknown_type tells
    /// that elements of unmapped types were skipped.  The result's
    /// report() as with decode(array, size).
    reported<field_counts> decode(const void *array, std::size_t size, T &object,
                                  bool report_unknown = false) const {
        return decode_into(array, size, &object, sizeof(T), report_unknown);
    }

    /// As decode(array, size, object) into the `capacity` bytes at `memory`,
    /// which may hold a variable part after the structure (status::no_memory,
    /// nothing written, when the array needs more).
    reported<field_counts> decode_into(const void *array, std::size_t size, void *memory,
                                       std::size_t capacity, bool report_unknown = false) const {
        if (array == nullptr || memory == nullptr) return {status::bad_param, decode_reason::none};
        if (size < 4)
            return {status::truncated, decode_reason::truncated, 4, static_cast<std::int32_t>(size)};
        result<field_counts> counts = field_counts::for_table(table_);
        if (!counts) return {counts.error(), decode_reason::none};
        T *object = static_cast<T *>(memory);
        const std::int32_t room = detail::alloc32(capacity);
        tlvu_decode_report report;
        const std::int32_t rc =
            fn_.decode_report != nullptr
                ? fn_.decode_report(object, room, array, detail::alloc32(size),
                                    flags(report_unknown), counts->slots(), &report)
                : without_report(fn_.decode(object, room, array, detail::alloc32(size),
                                            flags(report_unknown), counts->slots()),
                                 &report);
        if (rc != TLV_RC_OK) return {to_status(rc), decode_report(report)};
        return {std::move(counts), decode_report(report)};
    }

private:
    // The report of a decode made without one: its status only.
    static std::int32_t without_report(std::int32_t rc, tlvu_decode_report *report) noexcept {
        report->status = rc;
        report->reason = TLVU_DR_NONE;
        report->offset = report->length = report->expected = report->depth = 0;
        return rc;
    }

    std::uint32_t flags(bool report_unknown) const noexcept {
        return (mode_ == decoding::strict ? TLVU_CF_STRICT : 0u) |
               (report_unknown ? TLVU_CF_REPORT_UNKNOWN : 0u);
    }

    compiled_functions<T> fn_;
    tlvu_template_table *table_;
    decoding mode_;
};

/**
 * A tlv::table<T> with its table prepared (tlvu_table_prepare): the same
 * decode, decode_into, get_field and elements, with the same results and
 * reports (table<T>'s own code, over the library's prepared calls, which
 * look every type up in constant time and build no index per call).  It owns the prepared table
 * (released with the object) and refers to the C table, which must outlive
 * it and not change.  Move-only; any number of threads may use one object
 * at once.
 */
template <class T>
class prepared_table {
public:
    prepared_table(const prepared_table &) = delete;
    prepared_table &operator=(const prepared_table &) = delete;
    /// Takes over `other`'s prepared table.
    prepared_table(prepared_table &&other) noexcept
        : base_(other.base_), prepared_(other.prepared_), entries_(other.entries_) {
        other.prepared_ = nullptr;
    }
    /// Takes over `other`'s prepared table, releasing its own.
    prepared_table &operator=(prepared_table &&other) noexcept {
        if (this != &other) {
            tlvu_prepared_table_free(prepared_);
            base_ = other.base_;
            prepared_ = other.prepared_;
            entries_ = other.entries_;
            other.prepared_ = nullptr;
        }
        return *this;
    }
    ~prepared_table() { tlvu_prepared_table_free(prepared_); }

    /// The C prepared table.
    const tlvu_prepared_table *get() const noexcept { return prepared_; }
    /// The table object it was prepared from (mode, count filler).
    const table<T> &base() const noexcept { return base_; }

    /// As table<T>::decode(array, size, object, report_unknown), with its
    /// report (tlvu_prepared_convert_tlv_to_struct_report).
    reported<field_counts> decode(const void *array, std::size_t size, T &object,
                                  bool report_unknown = false) const {
        return decode_into(array, size, &object, sizeof(T), report_unknown);
    }

    /// As table<T>::decode_into.
    reported<field_counts> decode_into(const void *array, std::size_t size, void *memory,
                                       std::size_t capacity, bool report_unknown = false) const {
        return base_.decode_into_with(calls(), array, size, memory, capacity, report_unknown);
    }

    /// As table<T>::decode(array, size): into memory the library allocates.
    reported<decoded<T>> decode(const void *array, std::size_t size) const {
        return base_.decode_with(calls(), array, size);
    }

    /// decode(bytes, size) of a tlv::bytes.
    reported<decoded<T>> decode(tlv::bytes array) const { return decode(array.data(), array.size()); }

    /// As table<T>::get_field (tlvu_prepared_get_field_report).
    template <class F>
    reported<F> get_field(const void *array, std::size_t size, std::uint32_t type) const {
        return base_.template get_field_with<F>(calls(), array, size, type);
    }

    /// As table<T>::elements (the prepared field iterator); the range
    /// refers to this object, which must outlive it.
    template <class E>
    result<field_range<E>> elements(const void *array, std::size_t size, std::uint32_t type) const {
        static_assert(std::is_trivially_copyable<E>::value, "elements are plain values");
        if (array == nullptr || type > UINT16_MAX) return status::bad_param;
        if (size < 4) return status::truncated;
        const tlvu_template_entry *e = calls().entry_for(type);
        if (e == nullptr) return status::not_found;
        if (!detail::is_array(e) || !detail::fits(e, sizeof(E))) return status::bad_param;
        tlvu_field_itr itr;
        const std::int32_t rc = tlvu_prepared_field_itr_init(
            &itr, array, detail::alloc32(size), prepared_, base_.call_flags(0, false),
            static_cast<std::uint16_t>(type));
        if (rc != TLV_RC_OK) return to_status(rc);
        return field_range<E>(itr, prepared_);
    }

private:
    friend class table<T>;
    prepared_table(const table<T> &base, tlvu_prepared_table *prepared,
                   std::size_t entries) noexcept
        : base_(base), prepared_(prepared), entries_(entries) {}

    // The engine calls of table<T>'s decodes, under the prepared table.
    struct prepared_calls {
        const tlvu_prepared_table *p;
        const tlvu_template_table *t;
        std::size_t entries;

        std::int32_t size_of(std::int32_t *need, const void *array,
                             std::int32_t alloc) const noexcept {
            return tlvu_prepared_get_struct_size_from_tlv(need, array,
                                                          static_cast<std::uint32_t>(alloc), p);
        }
        std::int32_t decode(void **target, const void *array, std::int32_t alloc,
                            std::uint32_t flags, std::int32_t *counts,
                            tlvu_decode_report *report) const noexcept {
            return tlvu_prepared_convert_tlv_to_struct_report(target, array, alloc, p, flags,
                                                              counts, -1, report);
        }
        std::int32_t field(void *value, const void *array, std::int32_t alloc, std::uint32_t type,
                           std::uint32_t flags, tlvu_decode_report *report) const noexcept {
            return tlvu_prepared_get_field_report(value, array, alloc, type, flags, p, report);
        }
        // The entry the engine maps `type` to, found in the prepared index.
        const tlvu_template_entry *entry_for(std::uint32_t type) const noexcept {
            std::int32_t index = 0;
            if (tlvu_prepared_find_entry(p, type, &index) != TLV_RC_OK) return nullptr;
            return detail::entries(t) + index;
        }
        result<field_counts> counts() const { return field_counts::for_entries(t, entries); }
    };
    prepared_calls calls() const noexcept { return {prepared_, base_.table_, entries_}; }

    table<T> base_;
    tlvu_prepared_table *prepared_;
    std::size_t entries_;  // of the table, before its terminator
};

template <class T>
result<prepared_table<T>> table<T>::prepare() const {
    if (!describes_t()) return status::bad_param;
    tlvu_prepared_table *p = nullptr;
    const std::int32_t rc = tlvu_table_prepare(table_, &p);
    if (rc != TLV_RC_OK) return to_status(rc);
    std::size_t n = 0;
    for (const tlvu_template_entry *e = detail::entries(table_); !tlv_entry_is_terminator(e); ++e)
        ++n;
    return prepared_table<T>(*this, p, n);
}

inline std::size_t field_counts::entry_index(std::uint32_t type) const noexcept {
    const tlvu_template_entry *e = detail::entry_for(table_, type);
    return e == nullptr ? entries_ : static_cast<std::size_t>(e - detail::entries(table_));
}

// ---- records on streams (tlv/frame.h) ---------------------------------------------

/// The CRC-32C of `data`, continuing from the CRC `crc` of the bytes before
/// it (tlv_crc32c): crc32c(b, crc32c(a)) is the CRC of a followed by b.
inline std::uint32_t crc32c(tlv::bytes data, std::uint32_t crc = 0) noexcept {
    return tlv_crc32c(crc, data.data(), data.size());
}

/// Size of the frame of a record of `length` bytes.
constexpr std::size_t frame_size(std::size_t length) noexcept {
    return TLV_FRAME_HEADER_SIZE + length;
}

/**
 * Writes the frame of `record` into the `capacity` bytes at `out`
 * (tlv_frame_write) and returns the frame's size.  The record may already
 * lie at out + TLV_FRAME_HEADER_SIZE.  status::no_memory when the capacity
 * is too small (frame_size(record.size()) is what it needs),
 * status::error for a record above TLV_FRAME_LARGEST_RECORD bytes,
 * status::bad_param for a NULL `out`.
 */
inline result<std::size_t> write_frame(void *out, std::size_t capacity, tlv::bytes record) {
    if (record.size() > TLV_FRAME_LARGEST_RECORD) return status::error;
    std::uint32_t written = 0;
    const std::int32_t rc =
        tlv_frame_write(out, detail::limit32(capacity), record.data(),
                        static_cast<std::uint32_t>(record.size()), &written);
    if (rc != TLV_RC_OK) return to_status(rc);
    return std::size_t{written};
}

/// The frame of `record` in a buffer allocated with tlvu_malloc.
/// status::error for a record above TLV_FRAME_LARGEST_RECORD bytes,
/// status::no_memory when the allocation fails.
inline result<buffer> make_frame(tlv::bytes record) {
    if (record.size() > TLV_FRAME_LARGEST_RECORD) return status::error;
    const auto size = static_cast<std::uint32_t>(frame_size(record.size()));
    buffer b = buffer::adopt(tlvu_malloc(size), size, size);
    if (b.data() == nullptr) return status::no_memory;
    auto written = write_frame(b.data(), size, record);
    if (!written) return written.error();
    return b;
}

/**
 * What the need queries say of bytes received so far (tlv_frame_need,
 * tlv_array_need): complete (count is the frame's or array's size), more
 * needed (at least count more bytes), or damaged (for a frame: drop count
 * bytes and ask again; for an array: count is the offset of the fault).
 */
struct need {
    status verdict;      ///< status::ok, status::truncated, status::error (or bad_param)
    std::uint32_t count; ///< its number, as the verdict says
    /// The bytes hold a whole frame or array.
    bool complete() const noexcept { return verdict == status::ok; }
    /// More bytes are needed.
    bool more() const noexcept { return verdict == status::truncated; }
    /// The bytes cannot be what was asked for.
    bool damaged() const noexcept { return verdict == status::error; }
};

/// Whether `received` begins with a complete frame of a record of at most
/// `largest` bytes (tlv_frame_need).
inline need frame_need(tlv::bytes received, std::uint32_t largest) noexcept {
    std::uint32_t count = 0;
    const std::int32_t rc =
        tlv_frame_need(received.data(), detail::limit32(received.size()), largest, &count);
    return need{to_status(rc), count};
}

/// Whether `received` holds a whole bare 16-bit array of at most `largest`
/// bytes, 0 for the largest the layout allows (tlv_array_need).
inline need array_need(tlv::bytes received, order o, std::uint32_t largest = 0) noexcept {
    std::uint32_t count = 0;
    const std::int32_t rc = tlv_array_need(received.data(), detail::limit32(received.size()),
                                           o == order::network ? 1 : 0, largest, &count);
    return need{to_status(rc), count};
}

/// What a frame_reader found next.
class frame_item {
public:
    /// The kinds of item, one for each status of tlv_frame_reader_next.
    enum class kind {
        record,       ///< a record: record(), offset()
        damaged,      ///< skipped() damaged bytes from offset() on
        cut,          ///< the stream ended inside a frame: size() bytes of it at offset()
        end,          ///< the end of the stream; offset() is its length
        read_failed,  ///< the source failed with read_error(); the next call retries
    };

    /// An item of a C call's status and item.
    frame_item(std::int32_t rc, const tlv_frame_item &item) noexcept : rc_(rc), item_(item) {}

    /// The kind of item.
    kind what() const noexcept {
        switch (rc_) {
        case TLV_RC_OK: return kind::record;
        case TLV_RC_TRUNCATED: return kind::cut;
        case TLV_RC_NOT_FOUND: return kind::end;
        default: return item_.read_error != 0 ? kind::read_failed : kind::damaged;
        }
    }
    /// The status tlv_frame_reader_next returned.
    status result_status() const noexcept { return to_status(rc_); }
    /// True for a record.
    bool is_record() const noexcept { return rc_ == TLV_RC_OK; }
    /// True at the end of the stream.
    bool at_end() const noexcept { return rc_ == TLV_RC_NOT_FOUND; }
    /// The record's bytes (empty unless a record), good until the reader's
    /// next call.
    tlv::bytes record() const noexcept { return tlv::bytes(item_.record, item_.size); }
    /// The stream offset of the frame or damaged bytes (see tlv_frame_item).
    std::uint64_t offset() const noexcept { return item_.offset; }
    /// Damaged bytes skipped.
    std::uint64_t skipped() const noexcept { return item_.skipped; }
    /// A record's length, or the bytes of a cut frame.
    std::uint32_t size() const noexcept { return item_.size; }
    /// The errno value of a failed read, else 0.
    int read_error() const noexcept { return item_.read_error; }

private:
    std::int32_t rc_;
    tlv_frame_item item_;
};

/**
 * A reader of frames (tlv_frame_reader_*): one item at a time with next().
 * Move-only; closes the C reader (never the descriptor or file) when
 * destroyed.
 *
 * @code
 * auto r = tlv::frame_reader::from_fd(0, 65536);
 * if (!r) return r.error();
 * for (tlv::frame_item i = r->next(); !i.at_end(); i = r->next())
 *     if (i.is_record()) use(i.record());
 *     else report(i.offset());
 * @endcode
 */
class frame_reader {
public:
    frame_reader(const frame_reader &) = delete;
    frame_reader &operator=(const frame_reader &) = delete;
    /// Takes over `other`'s reader; `other` is left empty.
    frame_reader(frame_reader &&other) noexcept : r_(std::exchange(other.r_, nullptr)) {}
    /// Closes this reader and takes over `other`'s.
    frame_reader &operator=(frame_reader &&other) noexcept {
        if (this != &other) {
            tlv_frame_reader_close(r_);
            r_ = std::exchange(other.r_, nullptr);
        }
        return *this;
    }
    /// Closes the reader.
    ~frame_reader() { tlv_frame_reader_close(r_); }

    /// Over the file descriptor `fd` (tlv_frame_reader_open_fd).
    static result<frame_reader> from_fd(int fd, std::uint32_t largest) {
        tlv_frame_reader *r = nullptr;
        const std::int32_t rc = tlv_frame_reader_open_fd(&r, fd, largest);
        return adopt(rc, r);
    }
    /// Over `file` (tlv_frame_reader_open_file).
    static result<frame_reader> from_file(FILE *file, std::uint32_t largest) {
        tlv_frame_reader *r = nullptr;
        const std::int32_t rc = tlv_frame_reader_open_file(&r, file, largest);
        return adopt(rc, r);
    }
    /// Over the bytes of `stream`, which must outlive the reader
    /// (tlv_frame_reader_open_memory).
    static result<frame_reader> from_memory(tlv::bytes stream, std::uint32_t largest) {
        tlv_frame_reader *r = nullptr;
        const std::int32_t rc = tlv_frame_reader_open_memory(&r, stream.data(), stream.size(), largest);
        return adopt(rc, r);
    }
    /// Over a read function of the caller's (tlv_frame_reader_open).
    static result<frame_reader> from_source(tlv_frame_read_fn read, void *context,
                                            std::uint32_t largest) {
        tlv_frame_reader *r = nullptr;
        const std::int32_t rc = tlv_frame_reader_open(&r, read, context, largest);
        return adopt(rc, r);
    }

    /// What comes next on the stream (tlv_frame_reader_next).
    frame_item next() noexcept {
        tlv_frame_item item{};
        const std::int32_t rc = tlv_frame_reader_next(r_, &item);
        return frame_item(rc, item);
    }

private:
    explicit frame_reader(tlv_frame_reader *r) noexcept : r_(r) {}
    // Called with the C call's status and reader once the call is done.
    static result<frame_reader> adopt(std::int32_t rc, tlv_frame_reader *r) {
        if (rc != TLV_RC_OK) return to_status(rc);
        return frame_reader(r);
    }

    tlv_frame_reader *r_;
};

// ---- width conversion and dump ------------------------------------------------------

namespace detail {

/// Whether a view is in the byte order that `t`'s flags name.
template <class Layout>
bool order_matches(const view<Layout> &v, const tlvu_template_table *t) noexcept {
    const order named = (t->table_flags & TLVU_TF_HOST_ORDER) != 0 ? order::host : order::network;
    return v.byte_order() == named;
}

}  // namespace detail

/**
 * Converts a checked 16-bit array into a 32-bit array in memory the
 * library allocates (tlv_conv_to_thirtytwo), guided by `t`.  The view must
 * be in the byte order that `t`'s flags name, else status::bad_param (also
 * for a NULL table).  Other failures are the C call's statuses; nothing
 * stays allocated after one.
 */
inline result<buffer> convert_to_32(const view<packed16> &in, tlvu_template_table *t) {
    if (t == nullptr || !detail::order_matches(in, t)) return status::bad_param;
    void *out = nullptr;
    std::uint32_t out_size = 0, used = 0;
    const std::int32_t rc = tlv_conv_to_thirtytwo(in.data(), t, &out, &out_size, 0, &used);
    buffer b = buffer::adopt(out, out_size, used);
    if (rc != TLV_RC_OK) return to_status(rc);
    return b;
}

/// The mirror of convert_to_32: a checked 32-bit array into a 16-bit one
/// (tlv_conv_to_sixteen).
inline result<buffer> convert_to_16(const view<packed32> &in, tlvu_template_table *t) {
    if (t == nullptr || !detail::order_matches(in, t)) return status::bad_param;
    void *out = nullptr;
    std::uint32_t out_size = 0, used = 0;
    const std::int32_t rc = tlv_conv_to_sixteen(in.data(), t, &out, &out_size, 0, &used);
    buffer b = buffer::adopt(out, out_size, used);
    if (rc != TLV_RC_OK) return to_status(rc);
    return b;
}

/// Prints a checked 16-bit network-order array through tlvu_error_print
/// (tlvu_table_print).  status::bad_param for a host-order view, which the
/// dump would misread.
inline status dump(const view<packed16> &v) {
    if (v.byte_order() != order::network) return status::bad_param;
    tlvu_table_print(v.data(), static_cast<std::int32_t>(v.bytes()));
    return status::ok;
}

}  // namespace tlv

#endif  // TLV_TLV_HPP
