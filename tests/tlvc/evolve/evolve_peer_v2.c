/* SPDX-License-Identifier: MIT */
/* The version 2 peer of the evolution tests. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "evolve_peer.h"
#include "evolve_v2.tlv.h"

/* Encodes and reads back the same set of records as the version 1 peer, but with the version 2
   structures: some have more fields, one has fewer, some have other names or hold arrays where
   version 1 has one value. A sample goes from a filled structure through its generated encoder
   into the caller's buffer; an array goes through the allocating decoder into a render function,
   after which the structure is released. The render functions are static and have the names of
   version 1's, while the text they produce follows this version's fields, so a test must expect a
   different text from each peer. */
int32_t evolve_v2_write(int record, uint8_t *buf, int32_t buf_len, int32_t *used) {
    switch (record) {
    case EVOLVE_ADDED: {
        struct added s;
        /* Clears what strcpy leaves untouched behind the NUL of name. */
        memset(&s, 0, sizeof s);
        s.id = 8;
        strcpy(s.name, "eight");
        s.port = 80;
        s.at.x = 3;
        s.at.y = 4;
        return added_encode(&s, buf, buf_len, used);
    }
    case EVOLVE_REMOVED: {
        struct removed s;
        /* The structure is not cleared, so a field added to this message needs an assignment here
           as well. */
        s.id = 8;
        s.tail = 6;
        return removed_encode(&s, buf, buf_len, used);
    }
    case EVOLVE_RENAMED: {
        struct renamed s;
        s.closing = -4;
        s.depth = 10;
        s.ident = 8;
        s.both.first = 2;
        /* 1027 is 0x0403 and would read as 772 with its two bytes swapped. */
        s.both.second = 1027;
        return renamed_encode(&s, buf, buf_len, used);
    }
    case EVOLVE_SINGLE: {
        struct single s;
        /* The count goes with the array: one element is in use, where version 1 assigns a plain
           value. */
        s.value_count = 1;
        s.value[0] = 4661;
        return single_encode(&s, buf, buf_len, used);
    }
    case EVOLVE_NESTED: {
        /* The record and its three elements, which follow it. */
        struct nested *s = (struct nested *)malloc(sizeof(struct nested) + 3 * sizeof(struct spot));
        struct spot *trail;
        int32_t rc, k;
        if (s == NULL) return TLV_RC_NO_MEMORY;
        s->at.x = -2;
        s->at.y = 9;
        /* Must agree with the three elements allocated above and with the loop below. */
        s->trail_count = 3;
        trail = nested_trail_of(s);
        /* Gives the pairs 30,31 then 40,41 then 50,51: no two numbers are equal, so a lost,
           repeated or exchanged element shows in the text. */
        for (k = 0; k < 3; ++k) {
            trail[k].x = 30 + 10 * k;
            trail[k].y = 31 + 10 * k;
        }
        /* The block is released on success and failure alike, and the status is returned
           afterwards. */
        rc = nested_encode(s, buf, buf_len, used);
        free(s);
        return rc;
    }
    case EVOLVE_LONGER_NAME: {
        struct longer_name s;
        memset(&s, 0, sizeof s);
        /* Thirteen characters and a NUL, against the three of version 1's "abc". */
        strcpy(s.name, "a longer name");
        return longer_name_encode(&s, buf, buf_len, used);
    }
    case EVOLVE_LONGER_LIST: {
        struct longer_list s;
        s.list_count = 3;
        s.list[0] = 1;
        s.list[1] = 2;
        s.list[2] = 3;
        return longer_list_encode(&s, buf, buf_len, used);
    }
    case EVOLVE_MORE_VALUES: {
        struct more_values s;
        s.value_count = 2;
        s.value[0] = 12;
        s.value[1] = 13;
        return more_values_encode(&s, buf, buf_len, used);
    }
    default: return TLV_RC_BAD_PARAM;
    }
}

static void render_added(const struct added *s, char *text, size_t room) {
    snprintf(text, room, "id=%u name=%s port=%u at=%d,%d", (unsigned)s->id, s->name, (unsigned)s->port,
             (int)s->at.x, (int)s->at.y);
}

static void render_removed(const struct removed *s, char *text, size_t room) {
    snprintf(text, room, "id=%u tail=%u", (unsigned)s->id, (unsigned)s->tail);
}

static void render_renamed(const struct renamed *s, char *text, size_t room) {
    snprintf(text, room, "ident=%u first=%u second=%u closing=%d depth=%u", (unsigned)s->ident,
             (unsigned)s->both.first, (unsigned)s->both.second, (int)s->closing, (unsigned)s->depth);
}

/* Prints the count and the first element, so the sample reads "value=1: 4661". */
static void render_single(const struct single *s, char *text, size_t room) {
    snprintf(text, room, "value=%d: %u", (int)s->value_count, (unsigned)s->value[0]);
}

static void render_nested(struct nested *s, char *text, size_t room) {
    const struct spot *trail = nested_trail_of(s);
    int k;
    /* n becomes the full length of the head even if the text was cut; for the sample "at=-2,9
       trail=3:" that is 16. */
    size_t n = (size_t)snprintf(text, room, "at=%d,%d trail=%d:", (int)s->at.x, (int)s->at.y,
                                (int)s->trail_count);
    /* Stops once the text is full, before room - n could wrap. With room 20 the first element
       finds 4 bytes, leaves " 30" and a NUL, and raises n from 16 to 22, which ends the loop. */
    for (k = 0; k < s->trail_count && n < room; ++k)
        n += (size_t)snprintf(text + n, room - n, " %d,%d", (int)trail[k].x, (int)trail[k].y);
}

static void render_longer_name(const struct longer_name *s, char *text, size_t room) {
    snprintf(text, room, "name=%s", s->name);
}

static void render_longer_list(const struct longer_list *s, char *text, size_t room) {
    snprintf(text, room, "list=%d: %u %u %u", (int)s->list_count, (unsigned)s->list[0], (unsigned)s->list[1],
             (unsigned)s->list[2]);
}

/* Both slots are printed beside the count; the sample gives "value=2: 12 13". */
static void render_more_values(const struct more_values *s, char *text, size_t room) {
    snprintf(text, room, "value=%d: %u %u", (int)s->value_count, (unsigned)s->value[0], (unsigned)s->value[1]);
}

/* Decodes a record of message NAME (in library memory), renders it and
 * releases it; returns the decode's status. */
#define EVOLVE_READ(name)                                                           \
    do {                                                                            \
        struct name *s = NULL;                                                      \
        int32_t size = 0;                                                           \
        const int32_t rc = name##_decode_alloc(&s, &size, array, len, flags, NULL); \
        if (s != NULL) {                                                            \
            render_##name(s, text, room);                                           \
            tlvu_free(s, (uint32_t)size);                                           \
        }                                                                           \
        return rc;                                                                  \
    } while (0)

int32_t evolve_v2_read(int record, const uint8_t *array, int32_t len, uint32_t flags, char *text,
                       size_t room) {
    /* A decode that returns no structure leaves this empty string, so the caller never reads its
       buffer's old content; room must not be 0. */
    text[0] = 0;
    switch (record) {
    /* The macro argument is pasted into the structure, decoder and render names, so all three must
       exist for a message. Its return ends the case. */
    case EVOLVE_ADDED: EVOLVE_READ(added);
    case EVOLVE_REMOVED: EVOLVE_READ(removed);
    case EVOLVE_RENAMED: EVOLVE_READ(renamed);
    case EVOLVE_SINGLE: EVOLVE_READ(single);
    case EVOLVE_NESTED: EVOLVE_READ(nested);
    case EVOLVE_LONGER_NAME: EVOLVE_READ(longer_name);
    case EVOLVE_LONGER_LIST: EVOLVE_READ(longer_list);
    case EVOLVE_MORE_VALUES: EVOLVE_READ(more_values);
    default: return TLV_RC_BAD_PARAM;
    }
}
