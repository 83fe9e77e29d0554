/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * A host written in C: includes the C interface alone, calls every function
 * once at least and encodes three video frames through the recording test
 * SDK. Built as C89 and as C99 with pedantic errors, so the header stays
 * plain C. Prints each failed check and exits nonzero if any failed.
 */
#include <stdio.h>
#include <string.h>

#include "vantropeu_c.h"

#define FRAME_WIDTH 64
#define FRAME_HEIGHT 48

/* Raised by Check alone. A failed check does not stop the run, so one run can print several
   failures; the exit status is taken from this count at the end. */
static int g_failures = 0;

static void Check(int holds, const char* what) {
    if (!holds) {
        fprintf(stderr, "capi_host: failed: %s\n", what);
        ++g_failures;
    }
}

/* Counts the traces equal to one ASCII text. */
typedef struct TraceCount {
    /* Borrowed, not copied: the text must live as long as the listener may be called. */
    const char* text;
    int count;
} TraceCount;

static void CountTrace(const VtChar* text, void* context) {
    TraceCount* wanted = (TraceCount*)context;
    size_t i = 0;
    /* This cannot run past the end of the trace: its closing 0 never equals a wanted character,
       which is nonzero here, so a shorter trace ends the loop. */
    while (wanted->text[i] != '\0' && text[i] == (VtChar)(unsigned char)wanted->text[i]) {
        ++i;
    }
    /* Both texts must end at the same place, so a trace that merely begins with the wanted text is
       not counted. */
    if (wanted->text[i] == '\0' && text[i] == 0) {
        ++wanted->count;
    }
}

/* Handed to Encode as a real function of the callback's type, so that a call would be noticed: it
   would fail the run through Check. */
static int VANTROPEU_STDCALL NeverCalled(int code, VtInt64 time, unsigned int flags) {
    (void)code;
    (void)time;
    (void)flags;
    Check(0, "Encode's callback is never called");
    return 0;
}

/* The caller provides room for the text and its closing 0, as no length is checked. The longest
   text main passes, "capi_host.rm", takes 13 of its 64 units. */
static void Widen(const char* ascii, VtChar* out) {
    size_t i;
    for (i = 0; ascii[i] != '\0'; ++i) {
        out[i] = (VtChar)(unsigned char)ascii[i];
    }
    out[i] = 0;
}

int main(void) {
    /* One picture is 64 * 48 * 4 = 12288 bytes; static storage keeps it off the stack. */
    static unsigned char frame[FRAME_WIDTH * FRAME_HEIGHT * 4];
    static const unsigned char audio_block[4] = {0, 0, 0, 0};
    VtChar text[64];
    TraceCount done_trace;
    VtEncoder* encoder;
    VtEncodeStatistics statistics;
    VtAudienceInfo audience;
    int coded_width = 0;
    int coded_height = 0;
    long polls = 0;

    done_trace.text = "DetectEncodeDone OK";
    done_trace.count = 0;
    /* Set before the object is created, so its traces are counted from the start. The listener
       holds the address of a local variable of main, which must outlive its use. */
    VantropeSetTraceListener(CountTrace, &done_trace);

    encoder = VantropeCreate();
    Check(encoder != NULL, "VantropeCreate gives an object");
    if (encoder == NULL) {
        return 1;
    }
    Check(VantropeGetLastError(encoder) == 0, "a fresh object has no error");
    Check(VantropeGetEncodedTimeStamp(encoder) == 0, "a fresh object has time stamp 0");
    /* The listener is already in place, so this call must not write the "done" trace: the count of
       exactly one, checked after the encode, would fail. */
    Check(VantropeDetectEncodeDone(encoder) == 1, "a fresh object is done");

    Check(VantropeSetOutputPath(encoder, NULL) == 1, "SetOutputPath(null) returns 1");
    /* This code has to outlast the successful calls that follow; it is read again after the
       encode. */
    Check(VantropeGetLastError(encoder) == 0x45db003u, "SetOutputPath(null) records 0x45db003");
    Widen("capi_host.rm", text);
    Check(VantropeSetOutputPath(encoder, text) == 1, "SetOutputPath returns 1");
    Check(VantropeSetVideoSize(encoder, FRAME_WIDTH, FRAME_HEIGHT) == 1, "SetVideoSize returns 1");
    VantropeSetVideoFps(encoder, 25.0f);
    /* The same buffer carries the path, the audiences and the picture quality in turn, so the run
       relies on each setter being finished with it on return. */
    Widen("", text);
    VantropeSetAudiences(encoder, text);
    Widen("smooth", text);
    VantropeSetPictureQuality(encoder, text);
    Check(VantropeSetPreviewHwnd(encoder, 0) == 1, "SetPreviewHwnd returns 1");
    VantropeEnablePreview(encoder, 0);
    /* The SDK's audiences and coded size, asked before Encode. */
    Check(VantropeGetAudienceCount(encoder) == 16, "the test SDK states 16 audiences");
    memset(&audience, 0, sizeof audience);
    /* The size is set after the memset, which would clear it. It tells the library how much of the
       struct this host has, and the return value is compared with it. */
    audience.size = sizeof audience;
    Check(VantropeGetAudienceInfo(encoder, 0, &audience) == (int)sizeof audience, "GetAudienceInfo fills the struct");
    Check(audience.name[0] == '2' && audience.name[1] == '8' && audience.total_bps == -1,
          "the first audience is named, its rate unknown");
    Check(audience.is_default == 0, "the first audience is not the default");
    Check(VantropeGetAudienceInfo(encoder, 14, &audience) == (int)sizeof audience && audience.is_default == 1,
          "the fifteenth audience is marked as the default");
    /* Clearing matters here: the call before left is_default at 1 for this same audience. A 0
       afterwards shows that the field lying beyond the smaller size was not written. */
    memset(&audience, 0, sizeof audience);
    audience.size = VANTROPEU_AUDIENCE_INFO_FIRST_SIZE;
    Check(VantropeGetAudienceInfo(encoder, 14, &audience) == (int)VANTROPEU_AUDIENCE_INFO_FIRST_SIZE &&
              audience.is_default == 0,
          "a first-version struct is filled as far as it holds");
    Check(VantropeGetCodedVideoSize(encoder, NULL, FRAME_WIDTH, FRAME_HEIGHT, &coded_width, &coded_height) == 2 &&
              coded_width == FRAME_WIDTH && coded_height == FRAME_HEIGHT,
          "an SDK without a coded-size rule gives the size asked back");
    Check(VantropeSetVideoFormat(encoder, 7) == 0, "an unknown layout is refused");
    Check(VantropeSetVideoFormat(encoder, VT_VIDEO_RGB32) == 1, "RGB32 is taken");
    /* Stop before Encode is undone by Encode. */
    VantropeStop(encoder);

    Check(VantropeEncode(encoder, 0, NeverCalled) == 1, "Encode starts a video-only encode");
    memset(frame, 0x5a, sizeof frame);
    Check(VantropePushVideoRGBData(encoder, FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH * 4, frame) == 1,
          "frame 1 is taken");
    Check(VantropePushVideoRGBData(encoder, FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH * 4, frame) == 1,
          "frame 2 is taken");
    Check(VantropePushVideoRGBData(encoder, FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH * 4, frame) == 1,
          "frame 3 is taken");
    /* The refused block still counts: its 4 bytes are looked for in audio_bytes_refused below. */
    Check(VantropePushAudioData(encoder, audio_block, (int)sizeof audio_block, 1, 44100) == 0, "mono audio is refused");
    VantropeFlushAudio(encoder);
    /* Has to come before the polling loop, which waits for the encode to end and has no bound of
       its own. */
    VantropeFlushVideo(encoder);
    /* The video writer ends once the SDK reports the end of the encode; the
     * test's time-out bounds this wait. */
    while (VantropeDetectEncodeDone(encoder) == 0) {
        /* The loop polls without sleeping; the number is only printed in the closing line and
           decides nothing. */
        ++polls;
    }
    Check(done_trace.count == 1, "\"DetectEncodeDone OK\" is written once");
    Check(VantropeDetectEncodeDone(encoder) == 1, "done stays done");
    Check(done_trace.count == 1, "a later DetectEncodeDone writes no trace");
    /* Time stamps are in microseconds: one frame at 25 per second lasts 1000000 / 25 = 40000, so
       three end at 120000. */
    Check(VantropeGetEncodedTimeStamp(encoder) == 3 * 40000, "three frames at 25 per second end at 120 ms");
    Check(VantropeGetLastError(encoder) == 0x45db003u, "a success clears no code");
    /* Only the size is set and the rest stays uninitialised, so the fields checked below have
       values only if the call filled them. */
    statistics.size = sizeof statistics;
    Check(VantropeGetStatistics(encoder, &statistics) == (int)sizeof statistics, "GetStatistics fills the struct");
    Check(statistics.video_frames_sent == 3 && statistics.video_media_time_us == 3 * 40000,
          "the statistics count three frames sent, ending at 120 ms");
    Check(statistics.audio_bytes_refused == (VtInt64)sizeof audio_block, "the mono block is counted as refused");
    Check(VantropeGetFailedStep(encoder) == 0, "no set-up step failed");
    /* The null test comes first so that the first character is read only through a real pointer. */
    Check(VantropeGetFailureReason(encoder) != NULL && VantropeGetFailureReason(encoder)[0] == '\0',
          "the SDK gave no words: nothing failed");
    Check(VantropeGetFailureReason(NULL) == NULL, "a null handle has no words");
    Check(statistics.video_frames_in_file == 3 && statistics.audio_bytes_in_file == statistics.audio_bytes_sent,
          "an SDK that reports no losses left nothing out");
    /* strcmp must not be given a null pointer, so && stops at the first test if the code has no
       text. */
    Check(VantropeErrorText(0x45db003u) != NULL &&
              strcmp(VantropeErrorText(0x45db003u), "the output path was empty") == 0,
          "ErrorText says what 0x45db003 means");
    Check(VantropeErrorStep(0x45db003u) != NULL && strcmp(VantropeErrorStep(0x45db003u), "SetOutputPath") == 0,
          "ErrorStep names the setter of 0x45db003");
    /* The second code ends in the same b003 as the known 0x45db003, so a lookup by the low 16 bits
       alone would find a text and fail here. */
    Check(VantropeErrorText(0) == NULL && VantropeErrorStep(0x7777b003u) == NULL, "unknown codes have no text");

    VantropeDestroy(encoder);
    VantropeDestroy(NULL);
    /* Taken away after the object is destroyed, so traces written during its destruction still
       reach a live done_trace. */
    VantropeSetTraceListener(NULL, NULL);
    printf("capi_host: %d failed checks after %ld polls\n", g_failures, polls);
    /* The count itself is no good as an exit status: where only its low 8 bits are kept, 256
       failures would read as success. */
    return g_failures == 0 ? 0 : 1;
}
