/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * How long a stream that gets no samples may hold the other stream back.
 * Both sides interleave two streams in media-time order, and both let a
 * stream ahead wait for the other: the library's writers before they hand
 * a sample to the SDK (src/feed/quiet_stream.h), our SDK's worker before it
 * stores a packet (producer/encode_session.h). Neither may wait for good on
 * a stream that has gone silent, or a host pushing one stream alone would
 * wait for room that nobody makes; so both bound the wait in wall time, as a
 * muxer's interleaving delta does, and by this one bound, so that a stream
 * the library has given up waiting for is not awaited longer by the SDK.
 */
#ifndef VANTROPEU_SDK_INTERFACE_QUIET_STREAM_BOUND_H
#define VANTROPEU_SDK_INTERFACE_QUIET_STREAM_BOUND_H

namespace producer {

// Wall time, in milliseconds, after which a silent stream counts as quiet
// and holds the other back no longer.
constexpr unsigned int kQuietStreamBoundMs = 1000;

}  // namespace producer

#endif
