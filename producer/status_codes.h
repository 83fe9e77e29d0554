/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The SDK's own failure statuses, beside the generic ones of the interface
 * header. All negative, in the COM style.
 */
#ifndef VANTROPEU_PRODUCER_STATUS_CODES_H
#define VANTROPEU_PRODUCER_STATUS_CODES_H

#include "producer_sdk.h"

namespace encsession {

constexpr producer::Status kInvalidArgument = static_cast<producer::Status>(0x80070057u);
constexpr producer::Status kWrongState = static_cast<producer::Status>(0x8000FFFFu);
constexpr producer::Status kNotFound = static_cast<producer::Status>(0x80070490u);
constexpr producer::Status kTypeMismatch = static_cast<producer::Status>(0x80020005u);
constexpr producer::Status kWriteFault = static_cast<producer::Status>(0x8003001Du);
constexpr producer::Status kDiskFull = static_cast<producer::Status>(0x80030070u);
constexpr producer::Status kOutOfMemory = static_cast<producer::Status>(0x8007000Eu);
// The output file is being written by another job (a sharing violation).
constexpr producer::Status kFileLocked = static_cast<producer::Status>(0x80070020u);

}  // namespace encsession

#endif
