/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "device_inputs.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Turns the recorder's options into FFmpeg input requests for the screen, the camera and the
// microphone. Each builder fills a fresh InputRequest with a format, a device url and string
// options, and switches off the stream kind it doesn't need. Nothing is opened here.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::string ScreenDisplayName(const RecorderOptions& options) {
    if (!options.display_name.empty()) return options.display_name;
    const char* name = std::getenv("DISPLAY");
    // The null check matters because a std::string must not be built from a null pointer.
    return name != nullptr ? name : "";
}

// x11grab takes "DISPLAY+X,Y" and the region's size as its video size.
InputRequest ScreenRequest(const RecorderOptions& options, const std::string& display) {
    InputRequest request;
    request.format = "x11grab";
    request.url = display;
    request.want_audio = false;
    request.options = {{"framerate", Number(options.fps > 0 ? options.fps : kScreenFps)}, {"draw_mouse", "1"}};
    const ScreenRegion& region = options.region;
    // A width of 0 means no region was chosen. Otherwise display ":0" with a 640x480 region at
    // 10,20 gives the url ":0+10,20" and video_size "640x480".
    if (region.width > 0) {
        request.url += "+" + std::to_string(region.x) + "," + std::to_string(region.y);
        request.options.push_back({"video_size", std::to_string(region.width) + "x" + std::to_string(region.height)});
    }
    return request;
}

InputRequest CameraRequest(const RecorderOptions& options) {
    InputRequest request;
    request.format = "v4l2";
    request.url = options.camera_device;
    request.want_audio = false;
    // Without a requested rate no framerate option is sent.
    if (options.fps > 0) request.options.push_back({"framerate", Number(options.fps)});
    return request;
}

// The device delivers the encoder's own sample format where it can.
InputRequest MicrophoneRequest(const RecorderOptions& options, const std::string& format) {
    InputRequest request;
    request.format = format;
    request.url = options.microphone;
    request.want_video = false;
    request.options = {{"sample_rate", "44100"}, {"channels", "2"}};
    return request;
}
