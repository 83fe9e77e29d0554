/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Each source is one FFmpeg input with a role: --input gives whatever
 * streams it has, the screen and the camera video, the microphone sound.
 * Two sources of the same kind are refused once the streams are known.
 */
#include "media_inputs.h"

#include <algorithm>

#include "decoded_audio.h"
#include "decoded_video.h"
#include "device_inputs.h"
#include "input_reader.h"
#include "test_pattern_source.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// An opened input with the option that named it. The option text also steers later choices:
// "--screen" selects the RGB layout, the screen's own fit bounds and its fixed rate, and "--input"
// makes messages add the description. The reader is shared, because MediaInput and the stream
// decoders still hold it after the local list of sources is gone.
struct Source {
    std::string option;  // "--input", "--screen", ...
    std::shared_ptr<InputReader> reader;
    const std::string& Description() const { return reader->Description(); }
};

// Carries the first failure from the helpers up to OpenMediaInput. Failed always returns false, so
// a bool helper can record the reason and leave in one statement. OnlySource returns a pointer
// instead, so its caller has to look at outcome.
struct Opening {
    InputOpening outcome = InputOpening::kOpened;
    std::string sentence;
    bool Failed(InputOpening why, const std::string& text) {
        outcome = why;
        sentence = text;
        return false;
    }
};

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

bool OpenFile(const RecorderOptions& options, std::vector<Source>& sources, Opening& opening) {
    // Asked before opening, so that a mistyped format is a usage error and not a failure blamed on
    // the file.
    if (!options.input_format.empty() && !InputReader::KnowsFormat(options.input_format)) {
        return opening.Failed(InputOpening::kUsageError, "--format " + options.input_format +
                                                             " is not an input format or device that FFmpeg knows "
                                                             "('ffmpeg -formats' and 'ffmpeg -devices' list them)");
    }
    InputRequest request;
    request.url = options.input_url;
    request.format = options.input_format;
    request.want_audio = options.audio;
    request.description = Quoted(options.input_url);
    auto reader = std::make_shared<InputReader>();
    std::string why;
    if (!reader->Open(request, &why)) {
        return opening.Failed(InputOpening::kFailed, "the input file cannot be recorded: cannot open " +
                                                         Quoted(options.input_url) + ": " + why +
                                                         "; check the --input path and the file");
    }
    sources.push_back({"--input", std::move(reader)});
    return true;
}

bool OpenScreen(const RecorderOptions& options, std::vector<Source>& sources, Opening& opening) {
    const std::string display = ScreenDisplayName(options);
    if (display.empty()) {
        return opening.Failed(InputOpening::kFailed,
                              "no X11 display to record: DISPLAY is not set; give one with --display");
    }
    InputRequest request = ScreenRequest(options, display);
    request.description = "the screen of " + display;
    auto reader = std::make_shared<InputReader>();
    std::string why;
    if (!reader->Open(request, &why)) {
        return opening.Failed(InputOpening::kFailed, "the screen of the X11 display " + Quoted(display) +
                                                         " cannot be recorded (" + why +
                                                         "); check --display, --region and that the X server runs");
    }
    sources.push_back({"--screen", std::move(reader)});
    return true;
}

bool OpenCamera(const RecorderOptions& options, std::vector<Source>& sources, Opening& opening) {
    InputRequest request = CameraRequest(options);
    request.description = "the camera " + options.camera_device;
    auto reader = std::make_shared<InputReader>();
    std::string why;
    if (!reader->Open(request, &why)) {
        return opening.Failed(InputOpening::kFailed, "the camera " + Quoted(options.camera_device) +
                                                         " cannot be opened (" + why +
                                                         "); check --camera and that no other program uses it");
    }
    sources.push_back({"--camera", std::move(reader)});
    return true;
}

// PulseAudio first; ALSA where PulseAudio is missing or not running.
bool OpenMicrophone(const RecorderOptions& options, std::vector<Source>& sources, Opening& opening) {
    // Collects one reason for each format that fails, as in "pulse: reason, alsa: reason", and is
    // shown only when both have failed. Each attempt gets a fresh reader, so nothing of a failed
    // one is carried into the next.
    std::string reasons;
    for (const char* format : {"pulse", "alsa"}) {
        InputRequest request = MicrophoneRequest(options, format);
        request.description = "the microphone " + Quoted(options.microphone);
        auto reader = std::make_shared<InputReader>();
        std::string why;
        if (reader->Open(request, &why)) {
            sources.push_back({"--microphone", std::move(reader)});
            return true;
        }
        reasons += (reasons.empty() ? "" : ", ") + std::string(format) + ": " + why;
    }
    return opening.Failed(InputOpening::kFailed, "the microphone " + Quoted(options.microphone) +
                                                     " cannot be opened (" + reasons +
                                                     "); check --microphone ('pactl list short sources' "
                                                     "lists PulseAudio's)");
}

// Builds the sentence for two sources of one kind: "--screen", "--camera" and true give "--screen
// and --camera both give video: record one video source at a time".
std::string BothGive(const std::string& first, const std::string& second, bool video) {
    return first + " and " + second + " both give " + (video ? "video" : "sound") + ": record one " +
           (video ? "video" : "audio") + " source at a time";
}

// Devices are named by their option alone; a file also needs its description, since the option
// does not tell which file it is.
std::string Named(const Source& source) {
    return source.option == "--input" ? "--input " + source.Description() : source.option;
}

// The file's streams against the devices named beside it, before the
// devices are opened.
bool CheckFileBesideDevices(const RecorderOptions& options, const Source& file, Opening& opening) {
    // One name is enough for the message, so the screen hides the camera here. Without a video
    // stream in the file, a screen and a camera given together are caught later by OnlySource.
    const char* video_device = options.screen ? "--screen" : !options.camera_device.empty() ? "--camera" : nullptr;
    if (file.reader->Video() != nullptr && video_device != nullptr) {
        return opening.Failed(InputOpening::kUsageError, BothGive(Named(file), video_device, true));
    }
    if (file.reader->Audio() != nullptr && !options.microphone.empty()) {
        return opening.Failed(InputOpening::kUsageError, BothGive(Named(file), "--microphone", false));
    }
    return true;
}

// The one source of the kind, or null.
const Source* OnlySource(const std::vector<Source>& sources, bool video, Opening& opening) {
    // Null has two meanings: no source has the stream, or two have it and the failure is recorded
    // in opening. The pointer returned points into the vector, so no source may be added while it
    // is in use.
    const Source* found = nullptr;
    for (const Source& source : sources) {
        const bool has = video ? source.reader->Video() != nullptr : source.reader->Audio() != nullptr;
        if (!has) continue;
        if (found != nullptr) {
            opening.Failed(InputOpening::kUsageError, BothGive(Named(*found), Named(source), video));
            return nullptr;
        }
        found = &source;
    }
    return found;
}

// A size fitted within the given bounds, its aspect kept, its sides even.
void FitSize(double width, double height, int fit_width, int fit_height, int& out_width, int& out_height) {
    // The limit of 1.0 means that a picture is never enlarged. For 1000 × 500 within 500 × 500 the
    // factors are 1.0, 0.5 and 1.0, so the result is 500 × 250.
    const double fit = std::min({1.0, fit_width / width, fit_height / height});
    // Clearing the lowest bit rounds an odd side down, 333 to 332. The minimum is applied last, so
    // a very narrow picture can lose its aspect, and a side of 0 becomes kMinFrameSide.
    out_width = std::max(kMinFrameSide, static_cast<int>(width * fit) & ~1);
    out_height = std::max(kMinFrameSide, static_cast<int>(height * fit) & ~1);
}

// The size asked, and the size the pictures are pushed at: the one the
// SDK codes, so that each picture is scaled once, here, and the library's
// queue holds frames no larger than what is coded.
void ChooseFrame(const RecorderOptions& options, const CodedSizeRule& coded_size, const Source& source,
                 MediaInput& input) {
    // The source must have a video stream, because Video() is used without a check; the caller
    // passes the one that OnlySource found for video.
    const AVCodecParameters* picture = source.reader->Video()->parameters;
    // The width alone tells whether a size was given; the height is taken along with it, and
    // neither is fitted or rounded here.
    if (options.width > 0) {
        input.asked_width = options.width;
        input.asked_height = options.height;
    } else if (source.option == "--screen") {
        FitSize(picture->width, picture->height, kScreenFitWidth, kScreenFitHeight, input.asked_width,
                input.asked_height);
    } else {
        double width = picture->width;
        const AVRational aspect = picture->sample_aspect_ratio;
        // Stretches the width by the pixel aspect before fitting: 720 stored pixels at 16:15 are
        // shown 768 wide. An unknown aspect, with 0 in it, leaves the width as stored.
        if (aspect.num > 0 && aspect.den > 0) width = width * aspect.num / aspect.den;  // square pixels
        FitSize(width, picture->height, kMaxFrameWidth, kMaxFrameHeight, input.asked_width, input.asked_height);
    }
    // The asked size has to be final before this call. It is kept beside the coded size, because
    // the two can differ.
    input.coded = coded_size(input.asked_width, input.asked_height);
    input.width = input.coded.size.width;
    input.height = input.coded.size.height;
    const double own_fps = source.option == "--screen" ? kScreenFps : source.reader->Video()->frame_rate;
    // A rate from the options is taken as it is. Otherwise the source's own rate is held between
    // kMinFps and kMaxFps, and a source that states none (0) starts from 25.
    input.fps = options.fps > 0 ? options.fps : std::clamp(own_fps > 0 ? own_fps : 25.0, kMinFps, kMaxFps);
}

std::string Joined(const Source& video, const Source* audio) {
    // A file that gives both picture and sound is the same Source twice, compared by address, and
    // is named once.
    if (audio == nullptr || audio == &video) return video.Description();
    return video.Description() + " and " + audio->Description();
}

// Builds the decoded sources on readers that are already open. Frame size and rate are read from
// input, so ChooseFrame must have run. Picture and sound of one file get a decoder each on the
// same reader.
bool MakeSources(const Source& video, const Source* audio, MediaInput& input, Opening& opening) {
    auto video_decoder = std::make_unique<StreamDecoder>(video.reader, true);
    std::string why;
    if (!video_decoder->Open(&why)) {
        return opening.Failed(InputOpening::kFailed, video.Description() + " cannot be recorded: " + why);
    }
    // Decoded pictures go as they come, in YUV 4:2:0; the screen's come as
    // RGB (x11grab gives BGR0) and stay so.
    const PictureLayout layout = video.option == "--screen" ? PictureLayout::kRgb32 : PictureLayout::kYuv420;
    input.video = MakeDecodedVideo(std::move(video_decoder), input.width, input.height, input.fps, layout);
    if (audio != nullptr) {
        auto audio_decoder = std::make_unique<StreamDecoder>(audio->reader, false);
        if (!audio_decoder->Open(&why)) {
            return opening.Failed(InputOpening::kFailed, audio->Description() + "'s sound cannot be recorded: " + why +
                                                             "; add --no-audio to record the video alone");
        }
        input.audio = MakeDecodedAudio(std::move(audio_decoder));
    }
    return true;
}

bool OpenFfmpegInputs(const RecorderOptions& options, const CodedSizeRule& coded_size, MediaInput& input,
                      Opening& opening) {
    std::vector<Source> sources;
    // The file goes first, so that a clash with a named device is reported without opening that
    // device. The list was empty before, so front() is the file.
    if (!options.input_url.empty() &&
        (!OpenFile(options, sources, opening) || !CheckFileBesideDevices(options, sources.front(), opening))) {
        return false;
    }
    if (options.screen && !OpenScreen(options, sources, opening)) return false;
    if (!options.camera_device.empty() && !OpenCamera(options, sources, opening)) return false;
    if (!options.microphone.empty() && !OpenMicrophone(options, sources, opening)) return false;

    // Taken only after the last source is added: a further push_back could move the elements and
    // leave these pointers dangling.
    const Source* video = OnlySource(sources, true, opening);
    // A null video alone does not tell a conflict from a missing stream, so the outcome is checked
    // before null is read as "no video".
    if (opening.outcome != InputOpening::kOpened) return false;
    const Source* audio = options.audio ? OnlySource(sources, false, opening) : nullptr;
    if (opening.outcome != InputOpening::kOpened) return false;
    // With a file among the sources, the missing video is put down to the file, even if a
    // microphone was given too.
    if (video == nullptr && !options.input_url.empty()) {
        return opening.Failed(InputOpening::kFailed, "the input file cannot be recorded: " + Quoted(options.input_url) +
                                                         " has no video stream; give a file with a video stream");
    }
    // Reached only without an input file. At least one source must have been opened, because
    // front() is used for the message.
    if (video == nullptr) {
        return opening.Failed(InputOpening::kUsageError, sources.front().Description() +
                                                             " gives sound only, and a recording needs video: add "
                                                             "--screen, --camera or an --input with video");
    }
    for (const Source& source : sources) {
        // Keeps only the readers that the recording uses. The loop runs over sources, not streams,
        // so a file that gives both picture and sound is entered once.
        if (&source == video || &source == audio) input.readers.push_back(source.reader);
        // One live source makes the whole input live, whichever stream it gives.
        input.live = input.live || source.reader->Live();
    }
    input.self_timed = true;
    // Beside a device, a file keeps step with the clock.
    input.paced_reading = options.realtime || input.live;
    // Comes after the choice of the video source and before MakeSources, which needs the size and
    // rate set here.
    ChooseFrame(options, coded_size, *video, input);
    // Beside a live source the file's length is left at 0, as if none were stated.
    if (!input.live) input.stated_seconds = video->reader->StatedSeconds();
    // A stated length is often a frame short (the last picture's time, not
    // its end): it only tells the progress and whether the file ended early.
    input.duration_seconds = options.duration_seconds;
    input.description = Joined(*video, audio);
    return MakeSources(*video, audio, input, opening);
}

}  // namespace

// Opens the sources and then checks the duration. On success the sentence is left empty; on a
// failure input may be partly filled and must not be recorded from.
InputOpening OpenMediaInput(const RecorderOptions& options, const CodedSizeRule& coded_size, MediaInput& input,
                            std::string* sentence) {
    Opening opening;
    if (options.UsesTestPattern()) {
        input = OpenTestPattern(options);
        input.coded = coded_size(input.asked_width, input.asked_height);
    } else if (!OpenFfmpegInputs(options, coded_size, input, opening)) {
        *sentence = opening.sentence;
        return opening.outcome;
    }
    *sentence = DurationBelowOneFrame(options.duration_seconds, input.fps);
    // This check has to wait until the sources are open, because the rate may come from them. At
    // 25 frames per second one frame lasts 0.04 seconds, so 0.01 seconds would be too short.
    if (!sentence->empty()) return InputOpening::kUsageError;
    return InputOpening::kOpened;
}
