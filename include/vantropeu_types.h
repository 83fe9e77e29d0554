/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Vantropeu's shared definitions for the C++ header (vantropeu.h) and the C
 * header (vantropeu_c.h): the export macros, the calling conventions, the
 * text and window types, the two callback types, and the statistics that
 * GetStatistics fills. Pure C.
 */
#ifndef VANTROPEU_TYPES_H
#define VANTROPEU_TYPES_H

#if defined(_WIN32)
#  include <stddef.h> /* wchar_t in C */
#  if defined(VANTROPEU_BUILDING)
#    define VANTROPEU_API __declspec(dllexport)
#  else
#    define VANTROPEU_API __declspec(dllimport)
#  endif
#  define VANTROPEU_STDCALL __stdcall
#  define VANTROPEU_CDECL __cdecl
typedef wchar_t VtChar; /* UTF-16 text */
typedef void* VtWindow; /* HWND */
#else
#  define VANTROPEU_API __attribute__((visibility("default")))
#  define VANTROPEU_STDCALL
#  define VANTROPEU_CDECL
#  if defined(__cplusplus) && __cplusplus >= 201103L
typedef char16_t VtChar;        /* UTF-16 text */
#  else
typedef unsigned short VtChar; /* UTF-16 text, the same units as char16_t */
#  endif
typedef unsigned long VtWindow; /* X11 Window */
#endif

/* Signed 64-bit integer; C89 has no name of its own for it. */
#if defined(_MSC_VER) && !defined(__cplusplus)
typedef __int64 VtInt64;
#elif defined(__GNUC__)
__extension__ typedef long long VtInt64;
#else
typedef long long VtInt64;
#endif

/* Encode's callback: accepted and never called. */
typedef int(VANTROPEU_STDCALL* VtEncodeCallback)(int, VtInt64, unsigned int);

/* Receives every trace text of the library; context is the listener's own. */
typedef void(VANTROPEU_CDECL* VtTraceListener)(const VtChar* text, void* context);

/*
 * What an encoder object has done with the host's media so far, filled by
 * GetStatistics (VantropeGetStatistics). The host sets `size` to
 * sizeof(VtEncodeStatistics) of the header it was built with; the library
 * fills the fields that this size holds and leaves the rest, so a host built
 * against an older, smaller struct keeps working. Later versions only add
 * fields at the end. The counts and waits start at 0 and only grow. Video
 * counts frames, audio bytes (4 bytes a sample: 16-bit stereo). Once the
 * encode is done, pushed = in_file + refused + dropped for each stream
 * (second version; pushed = sent + refused + dropped while the SDK has left
 * nothing out); while it runs, the rest is queued or in a writer's hands.
 */
#define VANTROPEU_STATISTICS_FIRST_SIZE 216u /* the first version's size */

typedef struct VtEncodeStatistics {
    unsigned int size;     /* set by the host: the bytes of its struct */
    unsigned int reserved; /* written as 0 */

    /* Pushed: every push that carried media (not the empty one that
     * stops). Refused: pushes that returned 0 (before a successful Encode,
     * after a flush, after a failure or the end, a bad stride or format).
     * Sent: accepted by the producer SDK. Dropped: pushes that returned 1
     * but are not in the file: pushed after Stop, still queued when Stop or
     * a failure ended the stream, refused by the SDK itself, a partial
     * sample frame left at the end of the audio (a block need not hold
     * whole frames: the rest goes on with the next), and what the SDK took
     * but left out (second version, below). */
    VtInt64 video_frames_pushed;
    VtInt64 video_frames_sent;
    VtInt64 video_frames_refused;
    VtInt64 video_frames_dropped;
    VtInt64 audio_bytes_pushed;
    VtInt64 audio_bytes_sent;
    VtInt64 audio_bytes_refused;
    VtInt64 audio_bytes_dropped;

    /* Packets (frames, audio blocks) queued now and at the most so far. A
     * push waits for room while its queue holds more than 10 frames or 50
     * blocks, so 11 and 51 are full queues. */
    unsigned int video_queue_fill;
    unsigned int video_queue_highest_fill;
    unsigned int audio_queue_fill;
    unsigned int audio_queue_highest_fill;

    /* Microseconds of wall time, a wait going on included: each writer held
     * back by the other stream (pacing, up to the quiet stream's bound), and
     * the pushes of each stream waiting for room in a full queue. */
    VtInt64 video_writer_wait_us;
    VtInt64 audio_writer_wait_us;
    VtInt64 video_push_wait_us;
    VtInt64 audio_push_wait_us;

    /* The file's two time lines: the end of the last sample of each stream
     * that the SDK accepted, in microseconds (video: GetEncodedTimeStamp),
     * and video minus audio (0 without audio). While both streams flow the
     * writers keep the skew within about a sample; it grows while one stream
     * is quiet. */
    VtInt64 video_media_time_us;
    VtInt64 audio_media_time_us;
    VtInt64 av_skew_us;

    /* The host's push rates: each queued push is stamped on the library's
     * monotonic clock when it comes in, and a rate is the slope of the
     * least-squares line through those times and what was queued until
     * then, so a capture's jitter weighs less the longer it runs (0 until
     * two pushes lie apart). The span is the wall time from the stream's
     * first queued push to its latest. A push that waited for room held its
     * host up, so a slow encode slows the rates too. */
    VtInt64 video_rate_span_us;
    VtInt64 audio_rate_span_us;
    double video_declared_fps;         /* the rate SetVideoFps set */
    double video_measured_fps;         /* frames pushed per second of wall time */
    double audio_declared_sample_rate; /* 44100 */
    double audio_measured_sample_rate; /* samples pushed per second of wall time */
    /* Media time that each stream gains on the wall clock, in milliseconds
     * per hour: a capture of 29.97 frames a second that declares 30 gives
     * -3600 (its picture falls 3.6 s an hour behind); and video against the
     * audio clock, per hour of pushed audio (0 until both have a rate). */
    double video_drift_ms_per_hour;
    double audio_drift_ms_per_hour;
    double video_drift_against_audio_ms_per_hour;

    /* Second version: what reached the file. Sent is what the producer SDK
     * took; of that, the SDK may still leave some out, and says so when the
     * job has finished: frames skipped to hold the audience's rate (never
     * two in a row) and audio it took but did not write. Those are counted
     * in dropped too, so that once the encode is done
     *   pushed = in_file + refused + dropped, and sent = in_file + left out.
     * While the encode runs, in_file is sent less what is known left out.
     * An SDK that does not report its losses counts none. */
    VtInt64 video_frames_in_file;
    VtInt64 video_frames_skipped_for_rate;
    VtInt64 audio_bytes_in_file;
    VtInt64 audio_bytes_left_out;
} VtEncodeStatistics;

/* The pixel layouts a host's pictures come in (SetVideoFormat): 32-bit RGB
 * (PushVideoRGBData, the default), or planar YUV 4:2:0 as decoders and
 * cameras give it (PushVideoYUV420Data): a Y plane of width x height and U
 * and V planes of (width + 1) / 2 x (height + 1) / 2, BT.601 limited range. */
#define VT_VIDEO_RGB32 0
#define VT_VIDEO_YUV420 1

/* One audience of the producer SDK beside the host executable, as the SDK
 * states it (GetAudienceInfo). What the SDK does not state is -1 (rates,
 * frame-size caps, frame-rate cap) or "" (the codec); a cap of 0 means the
 * audience has none. The host sets `size` to sizeof(VtAudienceInfo) of the
 * header it was built with; the library fills the fields that this size
 * holds, so a host built against the first, smaller struct keeps working.
 * Later versions only add fields at the end. */
#define VANTROPEU_AUDIENCE_INFO_FIRST_SIZE 184u /* the first version's size */

typedef struct VtAudienceInfo {
    unsigned int size; /* set by the host: the bytes of its struct */
    int index;         /* the audience's place in the SDK's definitions */
    VtChar name[64];   /* what SetAudiences takes, zero-terminated */
    int total_bps;     /* bits per second of the whole file */
    int video_bps;
    int audio_bps;
    int max_width; /* the largest picture it codes; larger ones are scaled down */
    int max_height;
    double max_fps;       /* the frame-rate cap */
    char video_codec[16]; /* the video codec's short name ("rv20"), ASCII */
    /* Second version: 1 for the audience Encode takes when SetAudiences
     * named none, 0 for the others (none is 1 where the SDK has too few). */
    int is_default;
} VtAudienceInfo;

#endif /* VANTROPEU_TYPES_H */
