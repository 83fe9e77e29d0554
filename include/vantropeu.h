/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Vantropeu: turns live raw media (32-bit RGB frames, 16-bit PCM stereo
 * audio at 44100 Hz) into a RealMedia file through a producer SDK that is
 * loaded at run time from the "real" folder beside the host executable.
 *
 * Calling order for a host:
 *   1. construct a CVantrope;
 *   2. SetOutputPath, SetVideoSize, SetVideoFps, SetAudiences,
 *      SetPictureQuality, SetVideoCodec and, for a preview, SetPreviewHwnd;
 *   3. Encode once, go on only if it returned 1 (it makes the executable's
 *      folder the current one: give absolute paths; one object of the
 *      process encodes at a time, the next once DetectEncodeDone said 1);
 *   4. push audio (PushAudioData) and video (PushVideoRGBData, or
 *      PushVideoYUV420Data after SetVideoFormat(VT_VIDEO_YUV420)), one thread
 *      per stream, as they are captured;
 *   5. FlushVideo and FlushAudio at the end of the input, or Stop to abort;
 *   6. poll DetectEncodeDone until it returns 1;
 *   7. destroy the object (from the thread that created it; also mid-encode,
 *      which stops the encode: pushes waiting in other threads return 0, and
 *      the calls of other threads are waited for before anything is freed;
 *      none may begin once the destructor has returned).
 *
 * This header uses no standard-library type so that any host can include it.
 */
#ifndef VANTROPEU_H
#define VANTROPEU_H

#include "vantropeu_types.h"
#include "vantropeu_version.h" /* VANTROPEU_VERSION, from the build */

extern "C" {
/* Subscribes one process-wide listener to the library's trace texts
 * (null unsubscribes). On Windows the texts also go to the debugger. */
VANTROPEU_API void VantropeSetTraceListener(VtTraceListener listener, void* context);
}

struct VtLock;
struct VtSignal;
struct PacketBuffer;
class CSampleEventSink;
class CDibPreview;
class CVantropeInternals;
namespace feed {
class PartialFrame;
struct PinHandOver;
class QuietStreamWatch;
struct SampleTimes;
class StreamFeed;
struct FeedStatistics;
}  // namespace feed
namespace job_report {
class FailureReason;
}  // namespace job_report
namespace sdk_questions {
class AudienceList;
}  // namespace sdk_questions
namespace producer {
struct IJobFactory;
struct IEncodingJob;
struct ILogWriter;
struct ILogSystem;
struct ISampleAllocator;
struct IInputPin;
}  // namespace producer

class VANTROPEU_API CVantrope {
public:
    CVantrope();
    virtual ~CVantrope();
    CVantrope(const CVantrope&) = delete;
    CVantrope& operator=(const CVantrope&) = delete;

    /* Settings. Call before Encode. */
    int SetOutputPath(const VtChar* path);
    int SetVideoSize(int width, int height);
    void SetVideoFps(float fps);
    void SetAudiences(const VtChar* name);
    void SetPictureQuality(const VtChar* name);
    /* The video codec the SDK codes with, by its short name as
     * GetAudienceInfo's video_codec states it ("rv20", "rv40"): handed to the
     * SDK by Encode as the video stream's "codec". Null or "" (the default):
     * the audience's own codec. An SDK that refuses the name, or states no
     * codec to choose, fails Encode in SetupAudiences (GetLastError,
     * GetFailedStep, GetFailureReason with the SDK's words). 1 set; 0 a name
     * longer than 15 characters (0x0461B003, and Encode refuses to start
     * until a later call sets one), or once Encode has begun (nothing
     * changes). Call before Encode. */
    int SetVideoCodec(const char* name);

    /* Preview of every fifth pushed frame into the host's window. */
    int SetPreviewHwnd(VtWindow window);
    void EnablePreview(int on);

    /* Producers: copy the buffer into a queue and return; 1 taken, 0 refused.
     * Refused at once while no writer of this object's encode takes the
     * stream: before Encode, after the stream was flushed, audio of a
     * video-only encode, after a failure, while the object is destroyed.
     * After Stop: 1, nothing queued. An audio block need not hold whole
     * sample frames: a partial frame at its end goes on with the next. */
    int PushAudioData(const unsigned char* data, int size, int channels, int sample_rate);
    int PushVideoRGBData(unsigned int width, unsigned int height, unsigned int stride, const unsigned char* data);
    /* Planar YUV 4:2:0 (VT_VIDEO_YUV420, vantropeu_types.h), each plane
     * with its own stride in bytes, of the size SetVideoSize set; taken only
     * in an encode set up for it with SetVideoFormat, and then the only
     * picture push taken (an RGB push is refused). Refused as the RGB push
     * is, and besides, with a failure code (GetLastError) and a trace: a
     * plane missing, a stride shorter than its plane's width, another size,
     * the other layout. A push of width or height 0 ends the stream as
     * PushVideoRGBData's empty push does. */
    int PushVideoYUV420Data(unsigned int width, unsigned int height, const unsigned char* y, unsigned int y_stride,
                            const unsigned char* u, unsigned int u_stride, const unsigned char* v,
                            unsigned int v_stride);
    /* The layout of this encode's pictures, declared to the SDK by Encode:
     * VT_VIDEO_RGB32 (the default) or VT_VIDEO_YUV420. A push of the other
     * layout is refused. Call before Encode; 1 set, 0 an unknown layout or
     * once Encode has begun. */
    int SetVideoFormat(int format);

    /* What the producer SDK beside the executable offers, asked of it
     * through its own interface: each question loads the SDK as Encode does,
     * asks, and unloads it again, the host's current directory put back, so
     * that nothing of it stays for a later Encode. While this object's
     * encode runs the SDK is the encode's and the questions are refused
     * (0x0700B003); ask before Encode or once DetectEncodeDone said 1. Ask
     * from one thread at a time per process, not while an Encode starts.
     * GetAudienceCount: the number of its audiences (it reads them all), 0
     * where it cannot be loaded or states none (GetLastError and
     * GetFailureReason say why). GetAudienceInfo fills the host's struct as
     * far as its size holds from what the latest GetAudienceCount read (it
     * reads them itself where none did), its is_default marking the audience
     * Encode takes when SetAudiences named none: the bytes filled, 0 for a
     * bad index or a struct smaller than VANTROPEU_AUDIENCE_INFO_FIRST_SIZE. GetCodedVideoSize: the size the SDK codes
     * a width x height picture at under the named audience (null or "": the default one, which Encode takes when
     * SetAudiences named none); 1 as the SDK stated it, 2 where it states no rule (the size asked comes back), 0 where
     * the SDK cannot be loaded or knows no such audience. */
    int GetAudienceCount();
    int GetAudienceInfo(int index, VtAudienceInfo* info);
    int GetCodedVideoSize(const VtChar* audience, int width, int height, int* coded_width, int* coded_height);

    /* Waits until this encode's video queue holds fewer than `frames`
     * pictures, woken by each picture the writer takes, so that a host
     * feeding a file decodes its next picture only once there is room for
     * it, instead of queuing the whole file or looking again and again.
     * From any thread; `fill` (may be null) receives the queue's fill at
     * the end of the wait. 1: fewer than `frames` are queued; 2: still
     * `frames` or more after `longest_ms` milliseconds (0 looks once); 0:
     * no picture would be taken, so that no host waits for room that
     * nobody makes: before Encode, after Stop or the empty push, after
     * FlushVideo, after a failure, while the object is destroyed (each
     * wakes a wait going on), and for `frames` 0 (0x0490B003). */
    int WaitForVideoRoom(unsigned int frames, unsigned int longest_ms, unsigned int* fill);

    void FlushAudio();
    void FlushVideo();
    /* 1: running; 0: refused or a set-up step failed (GetLastError says
     * which); negative: the SDK's failure. */
    int Encode(int has_audio, VtEncodeCallback callback);
    void Stop();
    int DetectEncodeDone();
    long long GetEncodedTimeStamp();
    unsigned int GetLastError();
    /* The step code of the set-up step whose failure ended the latest
     * Encode, or 0 when none did (a step may fail where no site stores a
     * last-error code). ErrorStep names it, ErrorText says what failed. */
    unsigned int GetFailedStep();
    /* The producer SDK's own words for the failure that ended the latest
     * encode or its start ("cannot write /x/out.rm: Is a directory"), or
     * the latest question of the SDK that failed (which replaces them),
     * also written as the trace "SDK: <words>" (where the SDK could not be
     * loaded, the system loader's words, traced as "LoadLibrary error:"):
     * narrow text in the ANSI code page, at most 1023 bytes, owned by the
     * object, valid until the next Encode, failed question or the object's
     * destruction; "" when the SDK gave none (or nothing failed). Never
     * blocks; read it once GetLastError or Encode told of a failure, and it
     * no longer changes. */
    const char* GetFailureReason();
    /* What a failure code (GetLastError, GetFailedStep) means, for a host's
     * user: a static ASCII text, or null for a code the library does not
     * know, 0 included. */
    static const char* ErrorText(unsigned int code);
    /* The step or call whose failure stores the code ("SetOutputPath",
     * "SetupInput", "Encode", "ThreadWriteVideoPacket", ...): a static ASCII
     * text, or null for a code the library does not know, 0 included. */
    static const char* ErrorStep(unsigned int code);
    /* Fills the host's statistics struct (vantropeu_types.h) as far as the
     * size in its first field holds, from any thread at any time, also
     * before Encode and after the end. Returns the bytes filled, or 0 when
     * the struct is null or smaller than the first version's
     * (VANTROPEU_STATISTICS_FIRST_SIZE; 0x06A0B003). */
    int GetStatistics(VtEncodeStatistics* statistics);

private:
    void PrepareEncodeCtx();
    int StartEncode();
    unsigned int RefusedSetting(const char** setter) const;
    int SetupDLLPaths();
    int InitializeLogSystem();
    int CreateJob();
    int SetupInput();
    int SetupPrefilters();
    int SetupDestination();
    int SetupMediaProfile();
    int SetupAudiences();
    int SetupJob();
    int Shutdown();
    /* The writers' steps. */
    bool VideoTakesPushes() const;
    int RefusePicture(unsigned int code);
    template <typename Copy, typename Draw>
    int QueueVideoPicture(Copy copy, unsigned int bytes, Draw draw);
    bool AudioTakesPushes() const;
    feed::StreamFeed VideoFeed();
    feed::StreamFeed AudioFeed();
    int SendVideoFrame(PacketBuffer* packet);
    void StatePictureSize(const PacketBuffer* packet);
    void PaceVideoAgainstAudio(feed::QuietStreamWatch& audio);
    void EndStream();
    void AwaitAudioWriter();
    int SendAudioBlock(PacketBuffer* packet, feed::PartialFrame& partial);
    int PaceAudioAgainstVideo(feed::QuietStreamWatch& video);
    template <typename Fill, typename Announce>
    int HandSampleToPin(const feed::PinHandOver& to, unsigned int bytes, const feed::SampleTimes& times, Fill fill,
                        Announce announce);
    void FailWriter(unsigned int code, const char* trace_text);
    void SignalFlagChange();
    int StartWriters();
    /* Teardown shared by the end of the stream, failures and the destructor. */
    void EndWriters();
    void GiveUpSdk();
    bool HoldsSdk() const;
    void ReleaseEventSink();
    /* The questions of the SDK: refused while this object's encode runs. */
    bool EncodeRuns() const;
    int ReadSdkAudiences();
    static unsigned int VANTROPEU_STDCALL ThreadWriteVideoPacket(void* encoder);
    static unsigned int VANTROPEU_STDCALL ThreadWriteAudioPacket(void* encoder);

    friend class CVantropeInternals;

    void* m_video_thread;
    void* m_audio_thread;
    int m_running;
    alignas(8) long long m_video_frames;
    alignas(8) long long m_pts_video_last;
    alignas(8) long long m_pts_audio_last;
    VtLock* m_pin_lock;
    VtLock* m_audio_lock;
    VtLock* m_video_lock;
    int m_preview_on;
    void* m_sdk_module;
    VtChar m_picture_quality[64];
    VtChar m_audience[64];
    VtChar m_output_path[260];
    int m_stop;
    int m_has_audio;
    int m_has_video;
    int m_flush_video;
    int m_flush_audio;
    int m_video_width;
    int m_video_height;
    float m_video_fps;
    int m_video_format; /* VT_VIDEO_RGB32 or VT_VIDEO_YUV420 */
    int m_pin_width;    /* the picture size the video pin was last told */
    int m_pin_height;
    int m_audio_channels;
    int m_sample_rate;
    unsigned int m_last_error;
    producer::IJobFactory* m_job_factory;
    producer::IEncodingJob* m_job;
    producer::ILogWriter* m_log_writer;
    producer::ILogSystem* m_log_system;
    producer::ISampleAllocator* m_allocator;
    producer::IInputPin* m_audio_pin;
    producer::IInputPin* m_video_pin;
    CSampleEventSink* m_event_sink;
    CDibPreview* m_preview;

    /* Exact media time lines, so that stamps in whole milliseconds never drift. */
    alignas(8) long long m_video_frames_at_rate; /* frames sent at the rate in force */
    double m_video_rate_start_ms;                /* exact time where that rate began */
    float m_video_rate_in_force;                 /* last usable rate seen */
    alignas(8) long long m_audio_bytes_sent;     /* bytes accepted by the audio pin */
    /* The writers' handles, kept until the threads are waited for and closed;
     * m_video_thread and m_audio_thread are only forgotten, never closed. */
    void* m_video_thread_owned;
    void* m_audio_thread_owned;

    /* Guards of the encode. */
    int m_encode_started;                   /* Encode returned 1: the writers take pushes */
    int m_video_open;                       /* the video writer takes from the queue (stream_feed.h) */
    int m_audio_open;                       /* the audio writer takes from the queue */
    int m_event_sink_subscribed;            /* the sink is subscribed to the job's events */
    unsigned int m_output_path_refusal;     /* the last SetOutputPath's code if it was refused, else 0 */
    unsigned int m_audience_refusal;        /* the same for SetAudiences */
    unsigned int m_picture_quality_refusal; /* the same for SetPictureQuality */
    /* Bounds of the waits that end, in milliseconds. */
    unsigned int m_job_event_bound_ms;    /* for the job's started and finished events */
    unsigned int m_quiet_stream_bound_ms; /* for a writer held back by a quiet stream */
    /* What the feed's waits wake on (their old poll intervals are their longest sleeps). */
    VtSignal* m_room_signal; /* a take made room, or a flag changed: producers look again */
    /* Each writer's own: an append to its queue, the other stream's time
     * stamp reaching what its pacing awaits, or a flag changed. */
    VtSignal* m_video_work_signal;
    VtSignal* m_audio_work_signal;
    /* What the feed counts and measures for GetStatistics (feed_statistics.h). */
    feed::FeedStatistics* m_statistics;
    /* The step code of the set-up step that ended the latest Encode, or 0. */
    unsigned int m_failed_step;
    /* The SDK's words for the failure that ended the latest encode (job_report.h). */
    job_report::FailureReason* m_failure_reason;
    /* The SDK's audiences as the latest GetAudienceCount read them. */
    sdk_questions::AudienceList* m_audience_list;
    /* Destruction: the calls of other threads inside the object, and whether
     * it is being destroyed. */
    int m_calls_inside;
    int m_destroying;
    /* The video codec a host chose (SetVideoCodec), ASCII; "": the audience's own. */
    char m_video_codec[16];
    unsigned int m_video_codec_refusal; /* the last SetVideoCodec's code if it was refused, else 0 */
};

#endif /* VANTROPEU_H */
