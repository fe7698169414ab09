/* SPDX-License-Identifier: MIT */
/* The benchmark message under nanopb. */
#include <pb_decode.h>
#include <pb_encode.h>
#include <string.h>

#include "codec_peers.h"
#include "report_message.pb.h"
#include "report_values.h"

/* Fills, encodes, decodes and compares one peer_Report through nanopb, with callers handling the
   message only as a void pointer. They provide its storage, of the size returned here, and the
   byte buffers too. A round trip fills one message, encodes it, decodes the bytes into a message
   and checks that against the same values the fill used. */
size_t peer_nanopb_message_size(void) { return sizeof(peer_Report); }

void peer_nanopb_fill(void *message) {
    const struct report_values *v = report_values_get();
    peer_Report *m = (peer_Report *)message;
    int i;
    /* Clears whatever the caller's storage held before the values go in. */
    memset(m, 0, sizeof *m);
    m->version = v->version;
    m->flags = v->flags;
    m->sequence = v->sequence;
    m->session = v->session;
    m->timestamp = v->timestamp;
    m->object_id = v->object_id;
    m->temperature = v->temperature;
    m->pressure = v->pressure;
    m->source_addr = v->source_addr;
    m->dest_addr = v->dest_addr;
    m->source_port = v->source_port;
    m->dest_port = v->dest_port;
    /* nanopb writes an optional submessage only when its has_ flag is set; without it, status
       would be left out of the bytes and a decoded copy would fail peer_nanopb_check. */
    m->has_status = true;
    m->status.priority = v->priority;
    m->status.qos = v->qos;
    m->status.mask = v->mask;
    for (i = 0; i < REPORT_COUNTERS; ++i) m->counters[i] = v->counters[i];
    m->has_where = true;
    m->where.latitude = v->latitude;
    m->where.longitude = v->longitude;
    m->where.altitude = v->altitude;
    m->where.zone = v->zone;
    memcpy(m->blob, v->blob, REPORT_BLOB);
    m->checksum = v->checksum;
    m->kind = v->kind;
    /* Tells nanopb how many elements of samples are in use; left at 0, none would be encoded. */
    m->samples_count = REPORT_SAMPLES;
    for (i = 0; i < REPORT_SAMPLES; ++i) m->samples[i] = v->samples[i];
}

size_t peer_nanopb_encode(const void *message, uint8_t *out, size_t capacity) {
    pb_ostream_t stream = pb_ostream_from_buffer(out, capacity);
    /* A buffer too small for the message makes pb_encode fail, which is reported as 0 bytes. */
    if (!pb_encode(&stream, peer_Report_fields, message)) return 0;
    return stream.bytes_written;
}

int peer_nanopb_decode(void *message, const uint8_t *in, size_t length) {
    pb_istream_t stream = pb_istream_from_buffer(in, length);
    /* pb_decode resets the message to its defaults first, so the same storage can be decoded into
       repeatedly without samples piling up. */
    return pb_decode(&stream, peer_Report_fields, message) ? 1 : 0;
}

int peer_nanopb_check(const void *message) {
    const struct report_values *v = report_values_get();
    const peer_Report *m = (const peer_Report *)message;
    int i;
    /* Tested first, so that elements which were never decoded are not compared. */
    if (m->samples_count != REPORT_SAMPLES || !m->has_status || !m->has_where) return 0;
    for (i = 0; i < REPORT_COUNTERS; ++i)
        if (m->counters[i] != v->counters[i]) return 0;
    for (i = 0; i < REPORT_SAMPLES; ++i)
        if (m->samples[i] != v->samples[i]) return 0;
    return m->version == v->version && m->flags == v->flags && m->sequence == v->sequence &&
           m->session == v->session && m->timestamp == v->timestamp &&
           m->object_id == v->object_id && m->temperature == v->temperature &&
           m->pressure == v->pressure && m->source_addr == v->source_addr &&
           m->dest_addr == v->dest_addr && m->source_port == v->source_port &&
           m->dest_port == v->dest_port && m->status.priority == v->priority &&
           m->status.qos == v->qos && m->status.mask == v->mask &&
           m->where.latitude == v->latitude && m->where.longitude == v->longitude &&
           m->where.altitude == v->altitude && m->where.zone == v->zone &&
           memcmp(m->blob, v->blob, REPORT_BLOB) == 0 && m->checksum == v->checksum &&
           m->kind == v->kind;
}

const char *peer_nanopb_version(void) { return NANOPB_VERSION; }
