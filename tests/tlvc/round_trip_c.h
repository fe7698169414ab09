/* SPDX-License-Identifier: MIT */
/* The C part of the generated code's tests. */
#ifndef TLVC_ROUND_TRIP_C_H
#define TLVC_ROUND_TRIP_C_H

#ifdef __cplusplus
extern "C" {
#endif

/** 0 when a record makes the round trip in C, else the failing line. */
int tlvc_c_round_trip(void);

#ifdef __cplusplus
}
#endif

#endif
