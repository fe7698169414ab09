/* SPDX-License-Identifier: MIT */
/**
 * @file
 * libtlv: umbrella header for the whole public interface.
 */
#ifndef TLV_TLV_H
#define TLV_TLV_H

#include <tlv/status.h>
#include <tlv/version.h>
#include <tlv/array16.h>
#include <tlv/array32.h>
#include <tlv/aligned.h>
#include <tlv/template.h>
#include <tlv/conversion.h>
#include <tlv/frame.h>

#endif /* TLV_TLV_H */
