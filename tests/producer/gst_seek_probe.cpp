/*
 * Seeks in a RealMedia file with GStreamer's rmdemux, as a player does:
 *   vantropeu_gst_seek_probe FILE audio|video-only SECONDS...
 * pauses the pipeline (filesrc ! rmdemux, an unbounded queue and a fakesink
 * on each stream: after a seek the video starts at the key frame before the
 * target while the audio starts near the target, so a bounded queue could
 * fill with video before the audio sink has prerolled), then seeks to each time in turn, flushing, and prints for each
 * "landed,<time of the first video buffer after the seek>" or
 * "landed,-1" when the seek was refused. Exits 1 when the pipeline does
 * not start.
 */
#include <gst/gst.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr GstClockTime kWait = 20 * GST_SECOND;
constexpr const char* kQueue = "queue max-size-buffers=0 max-size-bytes=0 max-size-time=0";

std::atomic<GstClockTime> g_first_video{GST_CLOCK_TIME_NONE};

GstPadProbeReturn OnVideoBuffer(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const GstClockTime time = GST_BUFFER_DTS_IS_VALID(buffer) ? GST_BUFFER_DTS(buffer) : GST_BUFFER_PTS(buffer);
    GstClockTime none = GST_CLOCK_TIME_NONE;
    g_first_video.compare_exchange_strong(none, time);
    return GST_PAD_PROBE_OK;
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
                              kQueue + " ! fakesink name=video sync=false";
    if (std::string(argv[2]) == "audio") {
        description += std::string(" d.audio_0 ! ") + kQueue + " ! fakesink sync=false";
    }
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (pipeline == nullptr) {
        std::fprintf(stderr, "%s\n", error != nullptr ? error->message : "no pipeline");
        return 1;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "video");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, OnVideoBuffer, nullptr, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);

    int result = 0;
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (!Settled(pipeline)) {
        result = 1;
    }
    for (int i = 3; result == 0 && i < argc; ++i) {
        const GstClockTime target = static_cast<GstClockTime>(std::atof(argv[i]) * GST_SECOND);
        g_first_video = GST_CLOCK_TIME_NONE;
        const bool accepted =
            gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, static_cast<gint64>(target)) &&
            Settled(pipeline);
        const GstClockTime landed = g_first_video;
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
