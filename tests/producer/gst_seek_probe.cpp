/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Seeks in a RealMedia file with GStreamer's rmdemux, as a player does:
 *   vantropeu_gst_seek_probe FILE audio|video-only SECONDS...
 * pauses the pipeline (filesrc ! rmdemux, an unbounded queue and a fakesink
 * on each stream: after a seek the video starts at the key frame before the
 * target while the audio starts near the target, so a bounded queue could
 * fill with video before the audio sink has prerolled), then seeks to each
 * time in turn, flushing, and prints for each
 * "landed,<time of the first video buffer after the seek>" or
 * "landed,-1" when the seek was refused or brought no video. Exits 1 when
 * the pipeline does not start.
 *
 * Each seek is sent once the demuxer has pushed the video of the segment
 * before to its end: a seek that reaches rmdemux while its streaming task
 * is still reading sometimes ends the video stream at once (a few in a
 * hundred on a loaded machine), whatever the file.
 */
#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

constexpr GstClockTime kWait = 20 * GST_SECOND;
constexpr const char* kQueue = "queue max-size-buffers=0 max-size-bytes=0 max-size-time=0";

// The time of the first video buffer of the segment that the last seek
// began, set by the demuxer's streaming thread. Buffers of the segment
// before, still on their way when the seek is sent, are not counted.
std::mutex g_video_mutex;
std::condition_variable g_video_arrived;
bool g_segment_begun = true;
bool g_video_ended = false;
GstClockTime g_first_video = GST_CLOCK_TIME_NONE;

GstPadProbeReturn OnVideoData(GstPad*, GstPadProbeInfo* info, gpointer) {
    std::lock_guard<std::mutex> lock(g_video_mutex);
    if ((info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) != 0) {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_SEGMENT) {
            g_segment_begun = true;
        } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
            g_video_ended = true;
            g_video_arrived.notify_all();
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const GstClockTime time = GST_BUFFER_DTS_IS_VALID(buffer) ? GST_BUFFER_DTS(buffer) : GST_BUFFER_PTS(buffer);
    if (g_segment_begun && g_first_video == GST_CLOCK_TIME_NONE) {
        g_first_video = time;
        g_video_arrived.notify_all();
    }
    return GST_PAD_PROBE_OK;
}

void ForgetFirstVideo() {
    std::lock_guard<std::mutex> lock(g_video_mutex);
    g_segment_begun = false;
    g_video_ended = false;
    g_first_video = GST_CLOCK_TIME_NONE;
}

void AwaitVideoEnd() {
    std::unique_lock<std::mutex> lock(g_video_mutex);
    g_video_arrived.wait_for(lock, std::chrono::nanoseconds(kWait), [] { return g_video_ended; });
}

// The first video buffer after the seek, which may follow the pipeline's
// ASYNC_DONE (see the probe's place in main).
GstClockTime AwaitFirstVideo() {
    std::unique_lock<std::mutex> lock(g_video_mutex);
    g_video_arrived.wait_for(lock, std::chrono::nanoseconds(kWait),
                             [] { return g_first_video != GST_CLOCK_TIME_NONE; });
    return g_first_video;
}

// Drops the messages still on the bus, so that a wait after a seek sees
// only what the seek brings.
void DrainBus(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_flushing(bus, TRUE);
    gst_bus_set_flushing(bus, FALSE);
    gst_object_unref(bus);
}

// Waits for the pipeline to settle after a state change or a seek.
bool Settled(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, kWait, static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
    const bool done = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
    if (message != nullptr) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE audio|video-only SECONDS...\n", argv[0]);
        return 2;
    }
    std::string description = std::string("filesrc location=\"") + argv[1] + "\" ! rmdemux name=d d.video_0 ! " +
                              kQueue + " name=video ! fakesink sync=false";
    if (std::string(argv[2]) == "audio") {
        description += std::string(" d.audio_0 ! ") + kQueue + " ! fakesink sync=false";
    }
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (pipeline == nullptr) {
        std::fprintf(stderr, "%s\n", error != nullptr ? error->message : "no pipeline");
        return 1;
    }
    // Video buffers are seen as they enter the video queue, as the demuxer
    // pushes them, whatever the paused sink does with them.
    GstElement* queue = gst_bin_get_by_name(GST_BIN(pipeline), "video");
    GstPad* pad = gst_element_get_static_pad(queue, "sink");
    gst_pad_add_probe(pad,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      OnVideoData, nullptr, nullptr);
    gst_object_unref(pad);
    gst_object_unref(queue);

    int result = 0;
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (!Settled(pipeline)) {
        result = 1;
    }
    for (int i = 3; result == 0 && i < argc; ++i) {
        const GstClockTime target = static_cast<GstClockTime>(std::atof(argv[i]) * GST_SECOND);
        AwaitVideoEnd();
        DrainBus(pipeline);
        ForgetFirstVideo();
        const bool accepted =
            gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, static_cast<gint64>(target)) &&
            Settled(pipeline);
        const GstClockTime landed = accepted ? AwaitFirstVideo() : GST_CLOCK_TIME_NONE;
        if (accepted && landed != GST_CLOCK_TIME_NONE) {
            std::printf("landed,%.3f\n", static_cast<double>(landed) / GST_SECOND);
        } else {
            std::printf("landed,-1\n");
        }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return result;
}
