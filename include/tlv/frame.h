/* SPDX-License-Identifier: MIT */
/**
 * @file
 * libtlv: records on streams.  A frame carries one record (any bytes,
 * usually one 16-bit TLV array) so that records can travel back to back on
 * a pipe, a socket or in a file, and a reader can find where each one ends
 * and step over damaged bytes.
 *
 * Frame layout (offsets in bytes; every number in network byte order):
 *
 *   0   4 bytes  sync word F8 A7 C6 9B                  (TLV_FRAME_SYNC)
 *   4   4 bytes  record length L, at most TLV_FRAME_LARGEST_RECORD
 *   8   4 bytes  header check: CRC-32C of bytes 0 to 7
 *  12   4 bytes  frame check: CRC-32C of bytes 0 to 11 followed by the
 *                L record bytes (its own four bytes are not included)
 *  16   L bytes  the record, as given
 *
 * A frame takes L + 16 bytes; frames follow each other with nothing between
 * them.  Example, the record 00 00 00 00 (an empty TLV array):
 * F8 A7 C6 9B  00 00 00 04  6C 8F 59 97  2F 10 F4 8F  00 00 00 00.
 *
 * The header has its own check so that a damaged length is known at once:
 * a reader never waits for bytes that a wrong length asks for, and a sync
 * word that happens to lie inside a record is not taken for a frame unless
 * the 8 bytes after it also pass the header check.  The frame check then
 * covers the whole frame.  CRC-32C is the Castagnoli CRC (reflected
 * polynomial 0x82F63B78, initial value and final XOR 0xFFFFFFFF; the CRC of
 * the nine bytes "123456789" is 0xE3069283), computed with the processor's
 * CRC instruction where it has one.  The first byte of the sync word, F8,
 * never occurs in UTF-8 text.  A later, different frame format will have a
 * sync word of its own.
 *
 * Damage.  Bytes that do not begin a valid frame (a wrong sync word, a
 * failed check, a length above the reader's largest record) are skipped up
 * to the next sync word whose frame is valid, searched from the byte after
 * the start of the damaged frame: one flipped byte loses the one record it
 * falls in, and a frame cut short by a writer that stopped and started
 * again loses only itself.  A record that itself holds a valid frame (a
 * framed stream stored as a record) is read as it is, but when the frame
 * around it is damaged the search takes the inner frame for one of the
 * stream's; carry such records in another form.  Each sync word with a valid
 * header that the search meets costs a frame check over up to `largest`
 * bytes, so a stream made to hold many of them inside one another is slow
 * to read (never wrong): keep `largest` as small as the records allow.
 *
 * Three calls: tlv_frame_write puts a record into a frame in the caller's
 * memory; tlv_frame_need tells, for bytes received so far, whether they
 * begin with a complete frame, how many more bytes it needs, or that they
 * are damaged; and the reader (tlv_frame_reader_open and its siblings,
 * tlv_frame_reader_next, tlv_frame_reader_close) hands out one record at a
 * time from a file descriptor, a FILE *, a memory block or a read function
 * of the caller's, in a buffer of bounded size.
 *
 * For bare 16-bit TLV arrays sent back to back without frames,
 * tlv_array_need (<tlv/array16.h>) tells "need more" from "damaged" as far
 * as that is possible without a frame.
 */
#ifndef TLV_FRAME_H
#define TLV_FRAME_H

#include <stddef.h>
#include <stdio.h>

#include <tlv/status.h>

/** The four bytes that begin every frame, F8 A7 C6 9B, as a number. */
#define TLV_FRAME_SYNC 0xF8A7C69Bu
/** Bytes of a frame before the record. */
#define TLV_FRAME_HEADER_SIZE 16u
/** Longest record a frame carries: a whole frame stays below 2^31 bytes. */
#define TLV_FRAME_LARGEST_RECORD 0x7FFFFFEFu
/** Least buffer a reader over a file descriptor, a FILE * or a read
 * function reads into, whatever its largest record (see
 * tlv_frame_reader_open). */
#define TLV_FRAME_READ_BUFFER 65536u

TLV_BEGIN_DECLS

/**
 * CRC-32C of `size` bytes at `data`, continuing from `crc`: pass 0 for the
 * first bytes and the previous result for the bytes that follow them, so
 * tlv_crc32c(tlv_crc32c(0, a, n), b, m) is the CRC of the n + m bytes.
 * tlv_crc32c(0, "123456789", 9) is 0xE3069283.  `data` is read only when
 * `size` is not 0.  Uses the processor's CRC instruction (SSE 4.2 on x86)
 * when the processor has one, else a table; both give the same numbers on
 * every platform.
 */
TLV_API uint32_t tlv_crc32c(uint32_t crc, const void *data, size_t size);

/**
 * Writes the frame of the `length` bytes at `record` into `out`, whose
 * `capacity` bytes must take TLV_FRAME_HEADER_SIZE + length; *written
 * receives the frame's size.  The record may already lie in its place at
 * out + TLV_FRAME_HEADER_SIZE (encoded there by the caller): it is then not
 * copied.  `record` is read only when length is not 0.
 * Refusals (nothing written to `out`):
 *   TLV_RC_BAD_PARAM  `out` or `written` NULL, or `record` NULL with a
 *                     nonzero length (*written 0 when it can be stored);
 *   TLV_RC_ERROR      a length above TLV_FRAME_LARGEST_RECORD (*written 0);
 *   TLV_RC_NO_MEMORY  the capacity is too small; *written receives the
 *                     size the frame needs.
 */
TLV_API int32_t tlv_frame_write(void *out, uint32_t capacity, const void *record,
                                uint32_t length, uint32_t *written);

/**
 * Looks at the `size` bytes received so far, which should begin with a
 * frame, and says what they hold.  Accepts records of at most `largest`
 * bytes (at most TLV_FRAME_LARGEST_RECORD; a larger value counts as that).
 * Reads nothing past `size` and calls no hook.  *count receives a number
 * whose meaning the status gives:
 *   TLV_RC_OK         a complete, valid frame: *count is its size
 *                     (header and record); the record is the *count - 16
 *                     bytes at offset 16.  Bytes after it are not looked at.
 *   TLV_RC_TRUNCATED  the bytes so far are the beginning of a frame (or
 *                     too few to say; fewer than 4 bytes that begin the
 *                     sync word are such a beginning): at least *count
 *                     more bytes are needed (exactly *count once the 16
 *                     header bytes are there).  *count is at least 1.
 *   TLV_RC_ERROR      damaged: the bytes do not begin a valid frame (wrong
 *                     sync word, failed header or frame check, a length
 *                     above `largest`).  *count is the number of bytes to
 *                     drop before asking again: the distance to the next
 *                     sync word, or to a beginning of one at the end of the
 *                     bytes, past the first byte; at least 1, at most
 *                     `size`.
 *   TLV_RC_BAD_PARAM  `bytes` NULL with a nonzero size, or `count` NULL.
 * Zero bytes are TLV_RC_TRUNCATED with *count 16.
 */
TLV_API int32_t tlv_frame_need(const void *bytes, uint32_t size, uint32_t largest,
                               uint32_t *count);

/**
 * A read function of the caller's for tlv_frame_reader_open: reads at most
 * `size` bytes (1 or more) into `into` and returns how many it read (1 to
 * `size`), 0 at the end of the stream, or a negative errno value (-EIO,
 * say) when the read failed.  It may block.
 */
typedef int32_t (*tlv_frame_read_fn)(void *context, void *into, uint32_t size);

/** A reader of frames (opaque; see tlv_frame_reader_open). */
typedef struct tlv_frame_reader tlv_frame_reader;

/**
 * What tlv_frame_reader_next found, besides its status.  Fields that a
 * status gives no meaning are 0 (record NULL).
 */
typedef struct tlv_frame_item {
    /** TLV_RC_OK: the record's first byte, inside the reader's buffer (or
     * the memory block of a memory reader); good until the next call on the
     * reader or its closing. */
    const uint8_t *record;
    /** TLV_RC_OK: the record's length.  TLV_RC_TRUNCATED: how many bytes
     * of the cut frame there were. */
    uint32_t size;
    /** Stream offset (bytes from the first byte the reader read) of the
     * frame, of the damaged bytes or of the cut frame; at the end of the
     * stream and on a read failure, the number of bytes read. */
    uint64_t offset;
    /** TLV_RC_ERROR for damaged bytes: how many were skipped. */
    uint64_t skipped;
    /** TLV_RC_ERROR from a failed read: the errno value; else 0. */
    int32_t read_error;
} tlv_frame_item;

/**
 * Opens a reader of the frames that `read` (with `context`) supplies; it
 * accepts records of at most `largest` bytes (1 to
 * TLV_FRAME_LARGEST_RECORD; bigger frames count as damaged).  The reader
 * and its buffer are one block allocated with tlvu_malloc, released by
 * tlv_frame_reader_close; the buffer holds largest + 16 bytes, or
 * TLV_FRAME_READ_BUFFER when that is more, and is never grown.  Each read
 * asks for TLV_FRAME_READ_BUFFER bytes (or the rest of a longer frame, or
 * less when the buffer has less room); a read function of a socket or a
 * pipe may return fewer.
 * Returns TLV_RC_OK with *reader set; TLV_RC_BAD_PARAM for a NULL `reader`
 * or `read`, or a `largest` of 0 or above TLV_FRAME_LARGEST_RECORD;
 * TLV_RC_NO_MEMORY when tlvu_malloc fails (*reader NULL).
 */
TLV_API int32_t tlv_frame_reader_open(tlv_frame_reader **reader, tlv_frame_read_fn read,
                                      void *context, uint32_t largest);

/**
 * tlv_frame_reader_open over the file descriptor `fd` (read(2), retried
 * when a signal interrupts it).  The descriptor stays the caller's and is
 * not closed.  On a non-blocking descriptor a read that would block is
 * reported as a read failure with EAGAIN; call tlv_frame_reader_next again
 * when the descriptor is readable.  A negative `fd` is TLV_RC_BAD_PARAM.
 */
TLV_API int32_t tlv_frame_reader_open_fd(tlv_frame_reader **reader, int fd, uint32_t largest);

/**
 * tlv_frame_reader_open over `file` (fread).  The file stays the caller's
 * and is not closed; the reader reads its own buffer's worth at a time, so
 * the file's own buffering may be turned off.  A NULL `file` is
 * TLV_RC_BAD_PARAM.
 */
TLV_API int32_t tlv_frame_reader_open_file(tlv_frame_reader **reader, FILE *file,
                                           uint32_t largest);

/**
 * A reader of the frames in the `size` bytes at `bytes`, which must stay
 * unchanged until the reader is closed.  Records are handed out where they
 * lie in the block, without a copy; only the reader's state is allocated.
 * The end of the block is the end of the stream.  A NULL `bytes` with a
 * nonzero size is TLV_RC_BAD_PARAM; the rest as tlv_frame_reader_open.
 */
TLV_API int32_t tlv_frame_reader_open_memory(tlv_frame_reader **reader, const void *bytes,
                                             size_t size, uint32_t largest);

/**
 * Hands out what comes next on the stream, in stream order:
 *   TLV_RC_OK         the next record (item->record, item->size) and the
 *                     offset of its frame;
 *   TLV_RC_ERROR      with item->read_error 0: damaged bytes, item->skipped
 *                     of them from item->offset, were skipped; the reader
 *                     goes on with the next valid frame.  Damaged bytes in
 *                     a row are one report, up to the next sync word with
 *                     a valid header; a frame whose header is valid and
 *                     whose frame check fails is a report of its own.
 *                     With item->read_error set: the read failed; nothing
 *                     is lost, and calling again retries the read;
 *   TLV_RC_TRUNCATED  the stream ended inside a frame whose header is
 *                     valid (or of which only its beginning is there, the
 *                     whole sync word at least), and no valid frame
 *                     follows: item->size bytes of it from item->offset;
 *   TLV_RC_NOT_FOUND  the end of the stream: no further record; every later
 *                     call returns the same;
 *   TLV_RC_BAD_PARAM  `reader` or `item` NULL.
 * A frame that the stream's end cuts short but after which a valid frame
 * begins is damaged bytes, not the end.  The records handed out are the
 * same, and so are the reports, however the source splits the stream into
 * reads.
 */
TLV_API int32_t tlv_frame_reader_next(tlv_frame_reader *reader, tlv_frame_item *item);

/** Releases the reader and its buffer with tlvu_free; NULL is ignored. */
TLV_API void tlv_frame_reader_close(tlv_frame_reader *reader);

TLV_END_DECLS

#endif /* TLV_FRAME_H */
