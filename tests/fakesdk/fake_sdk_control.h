/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Control and observation of the recording test SDK (tests/fakesdk).
 *
 * The test SDK is two libraries: the module real/tools/encsession.(so|dll)
 * that the encoder loads, and this record library (libfakesdk_record.so,
 * fakesdk_record.dll, in bin/) that holds everything recorded. The record
 * outlives the module, so a test can see that Shutdown unloaded it. Every
 * function is thread-safe.
 *
 * Call log: one text per call into the SDK, in order, "Kind.Operation(args)",
 * Operation being the C++ name of producer_sdk.h, for example
 *   "JobFactory.Create(EncodingJob)"  "JobFactory.Build(MediaInput,PropertyBag,0,0)"
 *   "PropertyBag.SetString(pluginType,mediaSinkInput)"  "AudioPinObject.QueryInterface(InputPin)"
 *   "VideoPinFormat.SetRate(29.969999313354492)"  (doubles with 17 significant digits)
 *   "AudioPin.EncodeSample(bytes=4096,start=0,end=23,flags=0)"  "EncodingJob.Release()"
 *   "Module.SetDLLAccessPath(bytes=106)"  "Module.HXTCreateJobFactory()"  "EventSink.OnEvent(1)"
 * Kinds: JobFactory EncodingJob JobEventSource PropertyBag MediaInput
 *   AudioPinObject VideoPinObject (what GetPropertyObject gives) AudioPin VideoPin
 *   (their InputPin) AudioPinFormat VideoPinFormat Prefilter OutputProfile Destination
 *   MediaProfile AudienceEnumerator Audience StreamSettings SampleAllocator
 *   MediaSample LogSystem LogWriter CommitResult.
 */
#ifndef VANTROPEU_TESTS_FAKESDK_FAKE_SDK_CONTROL_H
#define VANTROPEU_TESTS_FAKESDK_FAKE_SDK_CONTROL_H

#include <stdint.h>

#include "producer_sdk.h"

#if defined(FAKESDK_RECORD_BUILDING)
#  define FAKESDK_API VT_EXPORT
#else
#  define FAKESDK_API extern "C"
#endif

enum { FAKESDK_AUDIO_PIN = 0, FAKESDK_VIDEO_PIN = 1 };

/* What the "failing SetDLLAccessPath" variant module returns. */
#define FAKESDK_FAILING_ACCESS_PATH_STATUS ((int32_t)0x80070005)

typedef struct FakeSample {
    uint32_t size;    /* bytes of the sample */
    int64_t start_ms; /* as last set by SetTime (0 if never) */
    int64_t end_ms;
    uint32_t flags;    /* as last set by SetFlags; 4 = end of stream */
    uint32_t checksum; /* FNV-1a 32 of the bytes at EncodeSample */
} FakeSample;

/* Back to the defaults: empty call log and samples, no failure rules, auto
 * events on, event delays -1, no encode delay, no hold, no audio bytes kept,
 * default audiences and streams, no property overrides, no recorded
 * search-path block. Live-object counts and the module-loaded flag are facts
 * and stay. */
FAKESDK_API void FakeSdkReset(void);

/* The call log. FakeSdkCall's text stays valid until the next FakeSdkReset;
 * null when index is out of range. */
FAKESDK_API int FakeSdkCallCount(void);
FAKESDK_API const char* FakeSdkCall(int index);
/* Index of the first call at or after `from` whose text begins with `prefix`, or -1. */
FAKESDK_API int FakeSdkFindCall(const char* prefix, int from);

/* Samples accepted (or refused by an injected failure: those are not
 * recorded) by EncodeSample on the audio (0) or video (1) pin. */
FAKESDK_API int FakeSdkSampleCount(int pin);
FAKESDK_API int FakeSdkSample(int pin, int index, FakeSample* out); /* 1, or 0 out of range */

/* Failure injection. The n-th (1-based) call matching `operation`, counted
 * from this call on, returns `status` and does nothing else (out references
 * stay unwritten). `operation` is either "Kind.Operation" (for example
 * "PropertyBag.SetString") or, when it contains '(', a prefix of the call
 * text ("PropertyBag.SetString(pluginName,rn-prefilter-audiogain"). For the
 * operations that return a count (GetCount, GetAudienceCount, GetStreamCount)
 * `status` is the count returned. AddRef, Release and GetBuffer are never failed.
 * Works for "Module.SetDLLAccessPath" and "Module.HXTCreateJobFactory" too. */
FAKESDK_API void FakeSdkFailCall(const char* operation, int occurrence, int32_t status);

/* Objects of the test SDK alive now (created and not yet released to 0),
 * of one kind, or of every kind for null. Objects that the SDK keeps inside
 * (a job's input, a profile's audience) are not counted: only what a client
 * holds is. */
FAKESDK_API int FakeSdkLiveObjects(const char* kind_or_null);
/* 1 while the module is loaded (its load and unload hooks set it). */
FAKESDK_API int FakeSdkModuleLoaded(void);

/* Events. By default the job delivers event 0 from a thread of its own after
 * Start, and event 1 from a thread of its own after the video pin accepted
 * an end-of-stream sample (flags 4). Each goes to every sink subscribed then.
 * A delay of -1 (the default) means the call (Start, the video
 * EncodeSample) returns only once that thread has delivered; 0 or more means
 * delivered that many milliseconds later while the caller goes on. */
FAKESDK_API void FakeSdkSetAutoEvents(int started, int finished);
FAKESDK_API void FakeSdkSetEventDelayMs(int started_ms, int finished_ms);
/* Delivers `event` now, from a thread of its own, to the sinks of every live
 * job, and returns once delivered; returns the number of sinks reached. */
FAKESDK_API int FakeSdkFireEvent(int32_t event);

/* Each EncodeSample sleeps this long first (0: no delay). */
FAKESDK_API void FakeSdkSetEncodeDelayMs(int milliseconds);

/* Holding samples back: while the hold is on, every EncodeSample (an
 * end-of-stream one too) waits, before it records anything, until the hold
 * is turned off or FakeSdkReset. FakeSdkHeldSamples: the calls waiting now. */
FAKESDK_API void FakeSdkHoldSamples(int hold);
FAKESDK_API int FakeSdkHeldSamples(void);

/* The bytes of the audio samples: while kept, those of every audio sample
 * that EncodeSample records are appended to one stream. FakeSdkAudioBytes
 * copies min(size, length) of them and returns the length. FakeSdkReset
 * empties the stream and stops keeping. */
FAKESDK_API void FakeSdkKeepAudioBytes(int keep);
FAKESDK_API int FakeSdkAudioBytes(unsigned char* out, int size);

/* The last block handed to SetDLLAccessPath, up to and including the zero
 * of its empty last entry: copies min(size, length) bytes and returns the
 * length, or -1 if none was handed over since the reset. */
FAKESDK_API int FakeSdkAccessPathBlock(char* out, int size);
/* The process's current directory when that block was handed over (UTF-8
 * on POSIX, the ANSI code page on Windows); returns its length, or -1. */
FAKESDK_API int FakeSdkAccessPathDirectory(char* out, int size);

/* The audience definitions that AudienceEnumerator.Load("audiences") gives
 * (default: 16 names, "28k Dial-up", "56k Dial-up", "64k Single ISDN", ...),
 * and the "pluginType" of the streams of every audience (default:
 * "audioStream", "videoStream"). Copied. Load of any other name fails. */
FAKESDK_API void FakeSdkSetAudiences(const char* const* names, int count);
FAKESDK_API void FakeSdkSetStreamTypes(const char* const* plugin_types, int count);
/* Properties that stream `stream` of audience `audience` of the definitions
 * carries once loaded (GetFlag, GetString), as an SDK states its audiences'
 * rates, caps and codec. Kept until FakeSdkReset; by default the streams
 * carry none but "pluginType". */
FAKESDK_API void FakeSdkSetStreamFlag(int audience, int stream, const char* name, int32_t value);
FAKESDK_API void FakeSdkSetStreamString(int audience, int stream, const char* name, const char* value);
/* The coded-size rule of the video streams: 0 (the default) none, the
 * streams answer no "codedFrameWidth" / "codedFrameHeight"; otherwise,
 * once "askedFrameWidth" and "askedFrameHeight" were set, each side as
 * asked, capped by the stream's "maxFrameWidth" / "maxFrameHeight" where it
 * carries one above 0, rounded down to a multiple of `multiple` (at least
 * `multiple`). */
FAKESDK_API void FakeSdkSetCodedSizeMultiple(int multiple);
/* The default audience names, for tests: index 0..15. */
FAKESDK_API const char* FakeSdkDefaultAudienceName(int index);

/* Property values that objects of `kind` report for names never set on
 * them (GetFlag, GetString). Built in: MediaInput "pluginName"
 * "rn-input-mediasink", MediaInput "hasAudio"/"hasVideo" 1 once its audio or
 * video pin object was fetched, else 0; MediaProfile "videoMode" "normal" and
 * "audioMode" "voice"; Audience "name"; StreamSettings "pluginType". Other
 * names never set fail with 0x80004005. A default string holds up to 4095
 * bytes. */
FAKESDK_API void FakeSdkSetDefaultFlag(const char* kind, const char* name, int32_t value);
FAKESDK_API void FakeSdkSetDefaultString(const char* kind, const char* name, const char* value);

#endif
