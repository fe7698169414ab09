/* SPDX-License-Identifier: MIT */
/* The version 1 peer of the evolution tests. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "evolve_peer.h"
#include "evolve_v1.tlv.h"

/* Turns a fixed sample of each record into bytes through the generated version 1 encoders, and
   turns received bytes back into one line of text. Writing fills a structure and encodes it;
   reading lets the codec allocate the structure, renders it and releases it. Both directions pick
   the message by a switch on the record number and share no state. The ids differ from those of
   version 2 (7 here, 8 there), so the text tells which side wrote such a record. */
int32_t evolve_v1_write(int record, uint8_t *buf, int32_t buf_len, int32_t *used) {
    switch (record) {
    case EVOLVE_ADDED: {
        struct added s;
        /* strcpy sets the letters and the NUL; the clearing gives the rest of name a defined
           value. */
        memset(&s, 0, sizeof s);
        s.id = 7;
        strcpy(s.name, "seven");
        return added_encode(&s, buf, buf_len, used);
    }
    case EVOLVE_REMOVED: {
        struct removed s;
        s.id = 7;
        s.legacy = 99;
        s.tail = 5;
        return removed_encode(&s, buf, buf_len, used);
    }
    case EVOLVE_RENAMED: {
        struct renamed s;
        s.id = 7;
        s.pair.a = 1;
        /* 513 is 0x0201: its two bytes differ, so a swapped read would show as 258. */
        s.pair.b = 513;
        s.last = -3;
        s.level = 9;
        return renamed_encode(&s, buf, buf_len, used);
    }
    case EVOLVE_SINGLE: {
        struct single s;
        s.value = 4660;
        return single_encode(&s, buf, buf_len, used);
    }
    case EVOLVE_NESTED: {
        /* The record and its two elements, which follow it. */
        struct nested *s = (struct nested *)malloc(sizeof(struct nested) + 2 * sizeof(struct spot));
        int32_t rc;
        if (s == NULL) return TLV_RC_NO_MEMORY;
        s->at.x = -1;
        /* The count has to match the two elements allocated behind the record. */
        s->trail_count = 2;
        nested_trail_of(s)[0].x = 10;
        nested_trail_of(s)[1].x = 20;
        /* The status is kept in rc so that the block is freed whether or not the encoding
           succeeds. */
        rc = nested_encode(s, buf, buf_len, used);
        free(s);
        return rc;
    }
    case EVOLVE_LONGER_NAME: {
        struct longer_name s;
        memset(&s, 0, sizeof s);
        strcpy(s.name, "abc");
        return longer_name_encode(&s, buf, buf_len, used);
    }
    case EVOLVE_LONGER_LIST: {
        struct longer_list s;
        s.list_count = 2;
        s.list[0] = 1;
        s.list[1] = 2;
        return longer_list_encode(&s, buf, buf_len, used);
    }
    case EVOLVE_MORE_VALUES: {
        struct more_values s;
        s.value = 11;
        return more_values_encode(&s, buf, buf_len, used);
    }
    /* EVOLVE_RECORDS, the number of records, ends up here too. */
    default: return TLV_RC_BAD_PARAM;
    }
}

static void render_added(const struct added *s, char *text, size_t room) {
    snprintf(text, room, "id=%u name=%s", (unsigned)s->id, s->name);
}

static void render_removed(const struct removed *s, char *text, size_t room) {
    snprintf(text, room, "id=%u legacy=%u tail=%u", (unsigned)s->id, (unsigned)s->legacy, (unsigned)s->tail);
}

static void render_renamed(const struct renamed *s, char *text, size_t room) {
    snprintf(text, room, "id=%u a=%u b=%u last=%d level=%u", (unsigned)s->id, (unsigned)s->pair.a,
             (unsigned)s->pair.b, (int)s->last, (unsigned)s->level);
}

static void render_single(const struct single *s, char *text, size_t room) {
    snprintf(text, room, "value=%u", (unsigned)s->value);
}

/* The sample renders as "at.x=-1 trail=2: 10 20". */
static void render_nested(struct nested *s, char *text, size_t room) {
    const struct spot *trail = nested_trail_of(s);
    int k;
    size_t n = (size_t)snprintf(text, room, "at.x=%d trail=%d:", (int)s->at.x, (int)s->trail_count);
    /* snprintf returns the length it needed, not what it wrote, so n can pass room; the test on n
       keeps room - n from wrapping. With room 18 the head takes 16, the first element raises n to
       19 and the loop ends with a cut but terminated text. */
    for (k = 0; k < s->trail_count && n < room; ++k)
        n += (size_t)snprintf(text + n, room - n, " %d", (int)trail[k].x);
}

static void render_longer_name(const struct longer_name *s, char *text, size_t room) {
    snprintf(text, room, "name=%s", s->name);
}

/* The format has two fixed slots, so the text keeps its shape whatever the count; the sample gives
   "list=2: 1 2". */
static void render_longer_list(const struct longer_list *s, char *text, size_t room) {
    snprintf(text, room, "list=%d: %u %u", (int)s->list_count, (unsigned)s->list[0], (unsigned)s->list[1]);
}

static void render_more_values(const struct more_values *s, char *text, size_t room) {
    snprintf(text, room, "value=%u", (unsigned)s->value);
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

int32_t evolve_v1_read(int record, const uint8_t *array, int32_t len, uint32_t flags, char *text,
                       size_t room) {
    /* Leaves an empty string when no structure comes back or the record is unknown; room must be
       at least 1. Text can also accompany a status other than TLV_RC_OK, since rendering depends
       on the structure and not on the status. */
    text[0] = 0;
    switch (record) {
    /* No case needs a break, because the macro returns. It picks up array, len, flags, text and
       room by name, so these parameters cannot be renamed alone. */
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
