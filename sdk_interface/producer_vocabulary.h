/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The words and numbers that the library and an SDK must agree on besides
 * the interfaces: the plug-ins a property bag names, the property names and
 * their values, the pin formats' codes, the keys of the search-path block
 * and the audience taken when the host names none. Every side spells them
 * from here.
 */
#ifndef VANTROPEU_SDK_INTERFACE_PRODUCER_VOCABULARY_H
#define VANTROPEU_SDK_INTERFACE_PRODUCER_VOCABULARY_H

#include <cstdint>

namespace producer {

// A plug-in as a property bag names it: its "pluginType" and "pluginName".
struct Plugin {
    const char* type;
    const char* name;
};

constexpr Plugin kMediaSinkInput = {"mediaSinkInput", "rn-input-mediasink"};
constexpr Plugin kBlackLevelPrefilter = {"blackLevelPrefilter", "rn-prefilter-blacklevel"};
constexpr Plugin kAudioGainPrefilter = {"audioGainPrefilter", "rn-prefilter-audiogain"};
constexpr Plugin kFileDestination = {"fileDestination", "rn-file-realmedia"};

// The "pluginType" of an audience's two streams.
constexpr const char* kAudioStreamType = "audioStream";
constexpr const char* kVideoStreamType = "videoStream";

// Property names.
namespace property {
constexpr const char* kPluginType = "pluginType";
constexpr const char* kPluginName = "pluginName";
// Input: whether the host feeds in real time; which pins were fetched; the pins.
constexpr const char* kIsRealTime = "isRealTime";
constexpr const char* kHasAudio = "hasAudio";
constexpr const char* kHasVideo = "hasVideo";
constexpr const char* kAudioInputPin = "audioInputPin";
constexpr const char* kVideoInputPin = "videoInputPin";
// Audio gain prefilter, in dB.
constexpr const char* kGain = "gain";
// File destination.
constexpr const char* kFilename = "filename";
// Media profile.
constexpr const char* kVideoMode = "videoMode";
constexpr const char* kAudioMode = "audioMode";
// Audience.
constexpr const char* kName = "name";
// Stream settings: seconds, and the encoder's effort.
constexpr const char* kMaxStartupLatency = "maxStartupLatency";
constexpr const char* kMaxKeyFrameInterval = "maxKeyFrameInterval";
constexpr const char* kEncodingComplexity = "encodingComplexity";
// What the encoding job reports of its own run, read with the job's
// GetString and GetFlag: once a step or a sample failed, and once the job
// has finished. An SDK that does not know a name answers with a failure,
// and the library then reports nothing of it.
//   "failureReason": the SDK's own words for its latest failure (for
//     example "cannot write /x/out.rm: Is a directory"), narrow text.
//   "framesSkippedForRate": video frames the job took but left out of the
//     file to hold the audience's rate (never two in a row).
//   "audioSampleFramesLeftOut": audio sample frames (a sample for each
//     channel) the job took but did not write.
// An audience's stream that refuses a value set on it may answer
// "failureReason" too: its words on the latest value it refused.
constexpr const char* kFailureReason = "failureReason";
constexpr const char* kFramesSkippedForRate = "framesSkippedForRate";
constexpr const char* kAudioSampleFramesLeftOut = "audioSampleFramesLeftOut";
// What an audience states of itself, read from its streams' settings (an
// SDK that does not know a name answers with a failure: not stated).
//   GetFlag "bitRate" on each stream: its bits per second;
//   GetFlag "maxFrameWidth", "maxFrameHeight" on the video stream: the
//     largest picture it codes (0: no cap);
//   GetString "maxFrameRate" on the video stream: the frame-rate cap as a
//     decimal text ("30", "7.5");
//   GetString "codec" on the video stream: the codec's short name ("rv20");
//     a host chooses another of the SDK's codecs with SetString "codec",
//     which an SDK that does not code with that name refuses.
// The coded size of a picture: SetFlag "askedFrameWidth" and
// "askedFrameHeight" on the video stream, then GetFlag "codedFrameWidth"
// and "codedFrameHeight" answer for that size under this audience.
constexpr const char* kBitRate = "bitRate";
constexpr const char* kMaxFrameWidth = "maxFrameWidth";
constexpr const char* kMaxFrameHeight = "maxFrameHeight";
constexpr const char* kMaxFrameRate = "maxFrameRate";
constexpr const char* kCodec = "codec";
constexpr const char* kAskedFrameWidth = "askedFrameWidth";
constexpr const char* kAskedFrameHeight = "askedFrameHeight";
constexpr const char* kCodedFrameWidth = "codedFrameWidth";
constexpr const char* kCodedFrameHeight = "codedFrameHeight";
}  // namespace property

// Values of the media profile's "videoMode" and "audioMode" and of a
// stream's "encodingComplexity".
namespace video_mode {
constexpr const char* kNormal = "normal";
constexpr const char* kSmooth = "smooth";
constexpr const char* kSharp = "sharp";
}  // namespace video_mode
namespace audio_mode {
constexpr const char* kMusic = "music";
constexpr const char* kVoice = "voice";
}  // namespace audio_mode
namespace complexity {
constexpr const char* kLow = "low";
constexpr const char* kMedium = "medium";
constexpr const char* kHigh = "high";
}  // namespace complexity

// The name AudienceEnumerator.Load takes for the audience definitions.
constexpr const char* kAudienceDefinitions = "audiences";
// The audience taken when the host names none: the fifteenth definition.
constexpr std::uint32_t kDefaultAudienceIndex = 14;

// Pin formats: the audio sample type (16-bit signed PCM, interleaved), its
// channel codes, and the video sample type (32-bit RGB in the Windows DIB
// layout).
constexpr std::int32_t kAudioSamplePcm16 = 1032;
constexpr std::int32_t kChannelCodeMono = 1;
constexpr std::int32_t kChannelCodeStereo = 6;
constexpr std::int32_t kVideoSampleRgb32 = 3;
// Planar YUV 4:2:0 (BT.601 limited range): the Y plane of width x height,
// then U, then V, each of (width + 1) / 2 x (height + 1) / 2, every row as
// long as its plane is wide (no padding), top row first.
constexpr std::int32_t kVideoSampleYuv420 = 11;

// Keys of the search-path block handed to SetDLLAccessPath.
namespace search_path {
constexpr const char* kPlugins = "DT_Plugins";
constexpr const char* kCodecs = "DT_Codecs";
constexpr const char* kTools = "DT_EncSDK";
constexpr const char* kCommon = "DT_Common";
}  // namespace search_path

}  // namespace producer

#endif
