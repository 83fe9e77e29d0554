/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Keeps the FFmpeg libraries this SDK links loaded for the rest of the
 * process once the SDK has been loaded, so that the host can unload the SDK
 * after every encode without also unloading FFmpeg and the libraries it
 * pulls in: their load-time allocations would be left behind at every
 * unload and made again at the next load.
 */
#ifndef VANTROPEU_PRODUCER_FFMPEG_RESIDENCY_H
#define VANTROPEU_PRODUCER_FFMPEG_RESIDENCY_H

namespace encsession {

// Safe to call any number of times, from any thread.
void KeepFfmpegLoaded();

}  // namespace encsession

#endif
