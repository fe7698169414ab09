/* SPDX-License-Identifier: MIT */
/* The benchmark message under protobuf-c. */
#include <protobuf-c/protobuf-c.h>
#include <stdlib.h>
#include <string.h>

#include "codec_peers.h"
#include "report_message.pb-c.h"
#include "report_values.h"

/* A filled message and the storage its pointers refer to. */
struct filled_report {
    /* Must stay the first member: peer_protobufc_new returns the address of the whole structure,
       and the size, encode and check functions cast that address to Peer__Report. */
    Peer__Report report;
    Peer__Status status;
    Peer__Position where;
    uint32_t counters[REPORT_COUNTERS];
    uint32_t samples[REPORT_SAMPLES];
    uint8_t blob[REPORT_BLOB];
};

/* Builds the message and everything it points to in one block, so one free releases it all.
   Returns NULL when the allocation fails. */
void *peer_protobufc_new(void) {
    const struct report_values *v = report_values_get();
    struct filled_report *f = (struct filled_report *)calloc(1, sizeof *f);
    Peer__Report *m;
    int i;
    if (f == NULL) return NULL;
    m = &f->report;
    /* Each init sets the descriptor that protobuf-c needs for packing and resets the fields to
       their defaults, so it has to run before the values are stored. */
    peer__report__init(m);
    peer__status__init(&f->status);
    peer__position__init(&f->where);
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
    f->status.priority = v->priority;
    f->status.qos = v->qos;
    f->status.mask = v->mask;
    /* A submessage is held by pointer, and NULL means absent: without this line status would not
       be packed. */
    m->status = &f->status;
    for (i = 0; i < REPORT_COUNTERS; ++i) f->counters[i] = v->counters[i];
    /* A repeated field is a count and a pointer. Both must be set, since a count of 0 packs no
       elements. */
    m->n_counters = REPORT_COUNTERS;
    m->counters = f->counters;
    f->where.latitude = v->latitude;
    f->where.longitude = v->longitude;
    f->where.altitude = v->altitude;
    f->where.zone = v->zone;
    m->where = &f->where;
    memcpy(f->blob, v->blob, REPORT_BLOB);
    m->blob.len = REPORT_BLOB;
    m->blob.data = f->blob;
    m->checksum = v->checksum;
    m->kind = v->kind;
    for (i = 0; i < REPORT_SAMPLES; ++i) f->samples[i] = v->samples[i];
    m->n_samples = REPORT_SAMPLES;
    m->samples = f->samples;
    return f;
}

/* For messages from peer_protobufc_new only; a decoded message consists of several allocations and
   goes to peer_protobufc_free_decoded. */
void peer_protobufc_delete(void *message) { free(message); }

size_t peer_protobufc_packed_size(const void *message) {
    return peer__report__get_packed_size((const Peer__Report *)message);
}

/* The pack call takes no capacity, so out must have room for peer_protobufc_packed_size(message)
   bytes. */
size_t peer_protobufc_encode(const void *message, uint8_t *out) {
    return peer__report__pack((const Peer__Report *)message, out);
}

/* NULL selects protobuf-c's default allocator; the matching release also passes NULL, so both use
   the same one. */
void *peer_protobufc_decode(const uint8_t *in, size_t length) {
    return peer__report__unpack(NULL, length, in);
}

/* Also releases the submessages, arrays and blob that unpack allocated. A message from
   peer_protobufc_new must not come here, as its inner pointers lead into its own block. */
void peer_protobufc_free_decoded(void *message) {
    peer__report__free_unpacked((Peer__Report *)message, NULL);
}

int peer_protobufc_check(const void *message) {
    const struct report_values *v = report_values_get();
    const Peer__Report *m = (const Peer__Report *)message;
    size_t i;
    /* These tests guard the reads below: a decoded array has only as many elements as arrived, and
       an absent submessage is NULL. */
    if (m->n_counters != REPORT_COUNTERS || m->n_samples != REPORT_SAMPLES ||
        m->status == NULL || m->where == NULL || m->blob.len != REPORT_BLOB)
        return 0;
    for (i = 0; i < REPORT_COUNTERS; ++i)
        if (m->counters[i] != v->counters[i]) return 0;
    for (i = 0; i < REPORT_SAMPLES; ++i)
        if (m->samples[i] != v->samples[i]) return 0;
    return m->version == v->version && m->flags == v->flags && m->sequence == v->sequence &&
           m->session == v->session && m->timestamp == v->timestamp &&
           m->object_id == v->object_id && m->temperature == v->temperature &&
           m->pressure == v->pressure && m->source_addr == v->source_addr &&
           m->dest_addr == v->dest_addr && m->source_port == v->source_port &&
           m->dest_port == v->dest_port && m->status->priority == v->priority &&
           m->status->qos == v->qos && m->status->mask == v->mask &&
           m->where->latitude == v->latitude && m->where->longitude == v->longitude &&
           m->where->altitude == v->altitude && m->where->zone == v->zone &&
           memcmp(m->blob.data, v->blob, REPORT_BLOB) == 0 && m->checksum == v->checksum &&
           m->kind == v->kind;
}

const char *peer_protobufc_version(void) { return protobuf_c_version(); }
