/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Drives our producer SDK directly: loads real/tools/encsession.so beside
 * the test executable, builds a job the way the library does (input, pins,
 * prefilters, file destination, media profile, one audience) and feeds its
 * pins with timed samples.
 */
#ifndef VANTROPEU_TESTS_PRODUCER_SDK_DRIVER_H
#define VANTROPEU_TESTS_PRODUCER_SDK_DRIVER_H

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "producer_sdk.h"
#include "producer_vocabulary.h"
#include "ref_counted.h"
#include "sdk_ref.h"

namespace sdk_driver {

using producer::Status;

// The loaded SDK library and its factory.
class SdkLibrary {
public:
    SdkLibrary();
    ~SdkLibrary();
    SdkLibrary(const SdkLibrary&) = delete;
    SdkLibrary& operator=(const SdkLibrary&) = delete;

    bool loaded() const { return factory_ != nullptr; }
    const std::string& error() const { return error_; }
    producer::IJobFactory* factory() const { return factory_; }
    producer::SetDllAccessPathFn set_paths() const { return set_paths_; }

    static std::string RealFolder();

private:
    void* module_ = nullptr;
    producer::IJobFactory* factory_ = nullptr;
    producer::SetDllAccessPathFn set_paths_ = nullptr;
    std::string error_;
};

// Records the job's events and the threads they came from.
// It lives in the job driver, not by its references.
class EventRecorder final : public producer::RefCounted<producer::IJobEventSink> {
public:
    EventRecorder() : RefCounted(producer::Lifetime::kOwnedElsewhere) {}
    Status VT_STDCALL OnEvent(std::int32_t event, std::int32_t, std::int32_t, std::int32_t) override;

    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<bool> delivered_on_caller{false};
    std::thread::id caller = std::this_thread::get_id();
};

struct JobOptions {
    std::string filename;
    int width = 320;
    int height = 240;
    double fps = 25.0;
    // The video pin's sample type: 32-bit RGB (DIB rows) or planar YUV 4:2:0.
    std::int32_t video_type = producer::kVideoSampleRgb32;
    bool audio = true;
    bool video = true;
    int channel_code = producer::kChannelCodeStereo;
    int sample_rate = 44100;
    int audience = producer::kDefaultAudienceIndex;
    const char* video_mode = producer::video_mode::kNormal;
    const char* audio_mode = producer::audio_mode::kMusic;
    double key_frame_interval_s = 10.0;
    double startup_latency_s = 4.0;
    const char* complexity = producer::complexity::kLow;
    double gain_db = 6.0;
    bool black_level = true;
    // The video codec the host chooses ("codec" on the video stream); null:
    // the audience's.
    const char* video_codec = nullptr;
};

// One job, built and committed; Start, then the samples.
class DirectJob {
public:
    DirectJob(SdkLibrary& sdk, const JobOptions& options);
    ~DirectJob();
    DirectJob(const DirectJob&) = delete;
    DirectJob& operator=(const DirectJob&) = delete;

    // The first failing status of the set-up, or 0.
    Status setup_status() const { return setup_status_; }
    Status Start();
    // One sample of size bytes copied from data, timed start to end ms.
    Status Send(producer::IInputPin* pin, const void* data, std::uint32_t size, std::int64_t start_ms,
                std::int64_t end_ms, std::uint32_t flags = 0);
    Status SendFrame(int index);  // the pattern frame, timed by the frame rate
    // A frame of the job's size (B, G, R, 0, bottom-up), timed as SendFrame.
    Status SendVideo(const std::vector<std::uint8_t>& frame);
    // The next block of a tone.
    Status SendAudio(int sample_count, double hertz = 1000.0, double amplitude = 0.25);
    // End of stream on one pin (a host whose stream has ended before the
    // other), or on every pin not yet ended, audio first.
    Status EndStream(producer::IInputPin* pin);
    Status End();
    // Gives up every reference, as the library's Shutdown does.
    void Release();

    producer::IInputPin* video_pin() const { return video_pin_.get(); }
    producer::IInputPin* audio_pin() const { return audio_pin_.get(); }
    producer::IEncodingJob* job() const { return job_.get(); }
    EventRecorder& events() { return events_; }

private:
    SdkLibrary& sdk_;
    JobOptions options_;
    Status setup_status_ = 0;
    EventRecorder events_;
    producer::SdkRef<producer::IEncodingJob> job_;
    producer::SdkRef<producer::ISampleAllocator> allocator_;
    producer::SdkRef<producer::IInputPin> video_pin_;
    producer::SdkRef<producer::IInputPin> audio_pin_;
    std::int64_t video_ms_ = 0;
    std::int64_t audio_samples_ = 0;
    std::int64_t audio_ms_ = 0;
    bool video_ended_ = false;
    bool audio_ended_ = false;
};

}  // namespace sdk_driver

#endif
