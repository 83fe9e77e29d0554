/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Vantropeu's flat C interface: the encoder object behind an opaque handle,
 * one function per public operation of CVantrope with the same parameters,
 * results and last-error codes, for hosts built with any compiler or written
 * in any language. Every function uses the plain C calling convention
 * (cdecl on 32-bit Windows); only Encode's callback keeps the standard
 * Windows convention of CVantrope::Encode.
 *
 * Calling order for a host:
 *   1. VantropeCreate;
 *   2. VantropeSetOutputPath, VantropeSetVideoSize, VantropeSetVideoFps,
 *      VantropeSetAudiences, VantropeSetPictureQuality, VantropeSetVideoCodec
 *      and, for a preview, VantropeSetPreviewHwnd;
 *   3. VantropeEncode once, go on only if it returned 1;
 *   4. push audio (VantropePushAudioData) and video
 *      (VantropePushVideoRGBData), one thread per stream, as they are
 *      captured;
 *   5. VantropeFlushVideo and VantropeFlushAudio at the end of the input, or
 *      VantropeStop to abort;
 *   6. poll VantropeDetectEncodeDone until it returns 1;
 *   7. VantropeDestroy.
 *
 * Every function but VantropeCreate and VantropeDestroy takes a handle that
 * VantropeCreate returned and that has not been destroyed yet. The threads
 * that may call each operation are those of the matching CVantrope
 * operation.
 *
 * Pure C: compiles as C89, C99 and C++. A C++ host may include it together
 * with vantropeu.h; the shared type names denote the same types.
 */
#ifndef VANTROPEU_C_H
#define VANTROPEU_C_H

#include "vantropeu_types.h"

/* One encoder object; one object serves one encode, that is one file. */
typedef struct VtEncoder VtEncoder;

/* No C++ exception leaves the library through these functions. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1900))
#  define VANTROPEU_NOEXCEPT noexcept
#else
#  define VANTROPEU_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A new encoder object with its defaults (320 x 240 pixels at 25 frames per
 * second, stereo at 44100 Hz); null only when the heap is exhausted. */
VANTROPEU_API VtEncoder* VANTROPEU_CDECL VantropeCreate(void) VANTROPEU_NOEXCEPT;
/* Destroys the object as CVantrope's destructor does; null is ignored. From
 * the creating thread, at any time: an encode still running is stopped, a
 * push waiting for room in another thread (or coming in meanwhile) returns
 * 0, and the calls of other threads are waited for before anything is
 * freed. No call may begin once it has returned. */
VANTROPEU_API void VANTROPEU_CDECL VantropeDestroy(VtEncoder* encoder) VANTROPEU_NOEXCEPT;

/* Settings. Call before VantropeEncode. Text is zero-terminated UTF-16. */
VANTROPEU_API int VANTROPEU_CDECL VantropeSetOutputPath(VtEncoder* encoder, const VtChar* path) VANTROPEU_NOEXCEPT;
VANTROPEU_API int VANTROPEU_CDECL VantropeSetVideoSize(VtEncoder* encoder, int width, int height) VANTROPEU_NOEXCEPT;
VANTROPEU_API void VANTROPEU_CDECL VantropeSetVideoFps(VtEncoder* encoder, float fps) VANTROPEU_NOEXCEPT;
VANTROPEU_API void VANTROPEU_CDECL VantropeSetAudiences(VtEncoder* encoder, const VtChar* name) VANTROPEU_NOEXCEPT;
VANTROPEU_API void VANTROPEU_CDECL VantropeSetPictureQuality(VtEncoder* encoder, const VtChar* name) VANTROPEU_NOEXCEPT;
/* The video codec by its short name, ASCII ("rv40"), as
 * CVantrope::SetVideoCodec: null or "" the audience's own; 1 set, 0 a name
 * longer than 15 characters (0x0461B003, Encode refuses until a later call
 * sets one) or once VantropeEncode has begun. An SDK that refuses it fails
 * VantropeEncode in SetupAudiences, with its words in
 * VantropeGetFailureReason. */
VANTROPEU_API int VANTROPEU_CDECL VantropeSetVideoCodec(VtEncoder* encoder, const char* name) VANTROPEU_NOEXCEPT;

/* Preview of every fifth pushed frame into the host's window. */
VANTROPEU_API int VANTROPEU_CDECL VantropeSetPreviewHwnd(VtEncoder* encoder, VtWindow window) VANTROPEU_NOEXCEPT;
VANTROPEU_API void VANTROPEU_CDECL VantropeEnablePreview(VtEncoder* encoder, int on) VANTROPEU_NOEXCEPT;

/* Producers: copy the buffer into a queue and return; 1 taken, 0 refused.
 * An audio block need not hold whole sample frames: a partial frame at its
 * end goes on with the next block. */
VANTROPEU_API int VANTROPEU_CDECL VantropePushAudioData(VtEncoder* encoder, const unsigned char* data, int size,
                                                        int channels, int sample_rate) VANTROPEU_NOEXCEPT;
VANTROPEU_API int VANTROPEU_CDECL VantropePushVideoRGBData(VtEncoder* encoder, unsigned int width, unsigned int height,
                                                           unsigned int stride,
                                                           const unsigned char* data) VANTROPEU_NOEXCEPT;

VANTROPEU_API int VANTROPEU_CDECL VantropePushVideoYUV420Data(VtEncoder* encoder, unsigned int width,
                                                              unsigned int height, const unsigned char* y,
                                                              unsigned int y_stride, const unsigned char* u,
                                                              unsigned int u_stride, const unsigned char* v,
                                                              unsigned int v_stride) VANTROPEU_NOEXCEPT;
VANTROPEU_API int VANTROPEU_CDECL VantropeSetVideoFormat(VtEncoder* encoder, int format) VANTROPEU_NOEXCEPT;

/* The producer SDK's audiences and its coded-size rule, as
 * CVantrope::GetAudienceCount, GetAudienceInfo and GetCodedVideoSize. */
VANTROPEU_API int VANTROPEU_CDECL VantropeGetAudienceCount(VtEncoder* encoder) VANTROPEU_NOEXCEPT;
VANTROPEU_API int VANTROPEU_CDECL VantropeGetAudienceInfo(VtEncoder* encoder, int index,
                                                          VtAudienceInfo* info) VANTROPEU_NOEXCEPT;
VANTROPEU_API int VANTROPEU_CDECL VantropeGetCodedVideoSize(VtEncoder* encoder, const VtChar* audience, int width,
                                                            int height, int* coded_width,
                                                            int* coded_height) VANTROPEU_NOEXCEPT;

/* Waits until the video queue holds fewer than `frames` pictures, as
 * CVantrope::WaitForVideoRoom: 1 room, 2 the time ran out, 0 no picture
 * would be taken (not encoding, stopped, flushed, failed, destroyed, or
 * `frames` 0, code 0x0490B003); `fill` (may be null) receives the fill. */
VANTROPEU_API int VANTROPEU_CDECL VantropeWaitForVideoRoom(VtEncoder* encoder, unsigned int frames,
                                                           unsigned int longest_ms,
                                                           unsigned int* fill) VANTROPEU_NOEXCEPT;
VANTROPEU_API void VANTROPEU_CDECL VantropeFlushAudio(VtEncoder* encoder) VANTROPEU_NOEXCEPT;
VANTROPEU_API void VANTROPEU_CDECL VantropeFlushVideo(VtEncoder* encoder) VANTROPEU_NOEXCEPT;
/* 1: running; 0: a set-up step failed; negative: the SDK's failure. */
VANTROPEU_API int VANTROPEU_CDECL VantropeEncode(VtEncoder* encoder, int has_audio,
                                                 VtEncodeCallback callback) VANTROPEU_NOEXCEPT;
VANTROPEU_API void VANTROPEU_CDECL VantropeStop(VtEncoder* encoder) VANTROPEU_NOEXCEPT;
/* 1: done (or never started); 0: still encoding. Never blocks. */
VANTROPEU_API int VANTROPEU_CDECL VantropeDetectEncodeDone(VtEncoder* encoder) VANTROPEU_NOEXCEPT;
/* End of the last accepted video sample, in microseconds. */
VANTROPEU_API VtInt64 VANTROPEU_CDECL VantropeGetEncodedTimeStamp(VtEncoder* encoder) VANTROPEU_NOEXCEPT;
/* Code of the latest failure since creation, 0 if none. */
VANTROPEU_API unsigned int VANTROPEU_CDECL VantropeGetLastError(VtEncoder* encoder) VANTROPEU_NOEXCEPT;
/* Fills `statistics` (vantropeu_types.h) as far as its first field, its
 * size, holds; from any thread at any time, also before VantropeEncode and
 * after the end. Returns the bytes filled, or 0 (code 0x06A0B003) for a
 * null struct or one smaller than VANTROPEU_STATISTICS_FIRST_SIZE. */
VANTROPEU_API int VANTROPEU_CDECL VantropeGetStatistics(VtEncoder* encoder,
                                                        VtEncodeStatistics* statistics) VANTROPEU_NOEXCEPT;
/* The step code of the set-up step whose failure ended the latest
 * VantropeEncode, or 0 when none did (a step may fail where no site stores a
 * last-error code). VantropeErrorStep names it, VantropeErrorText says what
 * failed. */
VANTROPEU_API unsigned int VANTROPEU_CDECL VantropeGetFailedStep(VtEncoder* encoder) VANTROPEU_NOEXCEPT;
/* The producer SDK's own words for the failure that ended the latest encode
 * or its start ("cannot write /x/out.rm: Is a directory"), also written as
 * the trace "SDK: <words>" (where the SDK could not be loaded, the system
 * loader's words, traced as "LoadLibrary error:"): narrow text in the ANSI code page, at most 1023
 * bytes, owned by the object and valid until its next VantropeEncode or its
 * destruction; "" when the SDK gave none (or nothing failed), null for a
 * null encoder. Never blocks; read it once VantropeGetLastError or
 * VantropeEncode told of a failure, and it no longer changes. */
VANTROPEU_API const char* VANTROPEU_CDECL VantropeGetFailureReason(VtEncoder* encoder) VANTROPEU_NOEXCEPT;

/* The library's table of failure codes; these need no encoder object.
 * VantropeErrorText: what a code (VantropeGetLastError,
 * VantropeGetFailedStep) means, for a host's user. VantropeErrorStep: the
 * step or call whose failure stores it ("SetOutputPath", "SetupInput",
 * "Encode", "ThreadWriteVideoPacket", ...). Both return static ASCII text,
 * never to be freed, or null for a code not in the table, 0 included. */
VANTROPEU_API const char* VANTROPEU_CDECL VantropeErrorText(unsigned int code) VANTROPEU_NOEXCEPT;
VANTROPEU_API const char* VANTROPEU_CDECL VantropeErrorStep(unsigned int code) VANTROPEU_NOEXCEPT;

/* Subscribes one process-wide listener to the library's trace texts (null
 * unsubscribes). On Windows the texts also go to the debugger. */
VANTROPEU_API void VANTROPEU_CDECL VantropeSetTraceListener(VtTraceListener listener, void* context);

#ifdef __cplusplus
}
#endif

#endif /* VANTROPEU_C_H */
