/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The output side of a job: the output profile with its file destination
 * and media profile, the audiences and their streams, and the enumerator
 * that loads the audience definitions.
 *
 * Values the objects answer before anything is set: the media profile's
 * "videoMode" ("normal") and "audioMode" ("music"), each audience's "name",
 * each stream's "pluginType" ("audioStream" or "videoStream"). Values
 * checked when set: "videoMode" (normal, smooth, sharp), "audioMode"
 * (music, voice), a stream's "encodingComplexity" (low, medium, high),
 * "maxKeyFrameInterval" (seconds, above 0 and up to 3600) and
 * "maxStartupLatency" (seconds, above 0 and up to 60).
 *
 * What an audience states of itself, answered by its streams and never
 * changed by a set: "bitRate" on each stream; on the video stream
 * "maxFrameWidth" and "maxFrameHeight" (0: no cap), "maxFrameRate" (a
 * decimal text), "codec" and, once "askedFrameWidth" and
 * "askedFrameHeight" are set, "codedFrameWidth" and "codedFrameHeight": the
 * size a picture of the asked size is coded at under this audience's cap.
 * A host may choose another video codec of ours for the job by setting
 * "codec" on the video stream to its name ("rv40"); a name that is not one
 * of our video codecs is refused. A stream that refuses a value answers
 * "failureReason" with its words on the latest refusal.
 */
#ifndef VANTROPEU_PRODUCER_PROFILE_OBJECTS_H
#define VANTROPEU_PRODUCER_PROFILE_OBJECTS_H

#include <mutex>
#include <string>
#include <vector>

#include "audience_catalog.h"
#include "property_bag_object.h"
#include "session_settings.h"

namespace encsession {

class Destination final : public SdkObject<Destination, producer::IDestination> {
public:
    // Asks an object for the SDK's own Destination behind it.
    static constexpr Guid kOwnIid = {0x5D1B6F0A, 0x3C2E, 0x4A77, {0x9B, 0x41, 0x6E, 0x0F, 0x2A, 0x88, 0xC3, 0x24}};
    // Whether a bag names the RealMedia file destination with a file name.
    static bool IsNamedBy(producer::IPropertyBag* bag);
    explicit Destination(producer::IPropertyBag* bag);

    const std::string& filename() const { return filename_; }

private:
    ~Destination() = default;
    std::string filename_;
};

enum class StreamType { kAudio, kVideo };

class StreamSettings final : public PropertyBagObject<producer::IStreamSettings, StreamSettings> {
public:
    StreamSettings(StreamType type, const audience_catalog::AudienceDefinition& audience);

    StreamType type() const { return type_; }
    int bit_rate() const { return bit_rate_; }
    double max_fps() const { return audience_.max_fps; }
    int max_width() const { return audience_.max_width; }
    int max_height() const { return audience_.max_height; }
    // The audience's rate for the whole file.
    int total_bit_rate() const { return audience_.total_bps; }
    Complexity complexity() const;
    // The video codec's name: the one a host chose, else the audience's.
    const char* video_codec() const;

protected:
    Status CheckText(const std::string& name, const std::string& value) override;
    Status CheckDouble(const std::string& name, double value) override;
    std::optional<std::int32_t> ComputedFlag(const std::string& name) override;
    const char* ComputedText(const std::string& name) override;

private:
    ~StreamSettings() = default;
    // Logs the words, keeps them as the stream's "failureReason" and
    // gives the refusal's status.
    Status Refuse(const std::string& words);
    const StreamType type_;
    const int bit_rate_;
    const audience_catalog::AudienceDefinition audience_;
    const std::string max_frame_rate_text_;
};

// An audience holds its audio stream (index 0) and its video stream (1).
class Audience final : public PropertyBagObject<producer::IAudience, Audience> {
public:
    // Asks an object for the SDK's own Audience behind it.
    static constexpr Guid kOwnIid = {0x5D1B6F0A, 0x3C2E, 0x4A77, {0x9B, 0x41, 0x6E, 0x0F, 0x2A, 0x88, 0xC3, 0x26}};
    explicit Audience(const audience_catalog::AudienceDefinition& definition);

    Status VT_STDCALL GetStream(producer::Count index, producer::IStreamSettings** stream) override;
    producer::Count VT_STDCALL GetStreamCount() override;

    SdkRef<StreamSettings> stream(StreamType type) const;

private:
    ~Audience() = default;
    std::vector<SdkRef<StreamSettings>> streams_;
};

class MediaProfile final : public PropertyBagObject<producer::IMediaProfile, MediaProfile> {
public:
    // Asks an object for the SDK's own MediaProfile behind it.
    static constexpr Guid kOwnIid = {0x5D1B6F0A, 0x3C2E, 0x4A77, {0x9B, 0x41, 0x6E, 0x0F, 0x2A, 0x88, 0xC3, 0x25}};
    MediaProfile();

    Status VT_STDCALL AddAudience(producer::IAudience* audience) override;
    Status VT_STDCALL GetAudience(producer::Count index, producer::IAudience** audience) override;
    producer::Count VT_STDCALL GetAudienceCount() override;

    std::vector<SdkRef<Audience>> audiences() const;
    VideoMode video_mode() const;
    AudioMode audio_mode() const;

protected:
    Status CheckText(const std::string& name, const std::string& value) override;

private:
    ~MediaProfile() = default;
    mutable std::mutex mutex_;
    std::vector<SdkRef<Audience>> audiences_;
};

class OutputProfile final : public PropertyBagObject<producer::IOutputProfile, OutputProfile> {
public:
    // Asks an object for the SDK's own OutputProfile behind it.
    static constexpr Guid kOwnIid = {0x5D1B6F0A, 0x3C2E, 0x4A77, {0x9B, 0x41, 0x6E, 0x0F, 0x2A, 0x88, 0xC3, 0x23}};
    Status VT_STDCALL AddDestination(producer::IDestination* destination) override;
    Status VT_STDCALL GetMediaProfile(producer::IMediaProfile** profile) override;
    Status VT_STDCALL SetMediaProfile(producer::IMediaProfile* profile) override;

    std::vector<SdkRef<Destination>> destinations() const;
    SdkRef<MediaProfile> media_profile() const;

private:
    ~OutputProfile() = default;
    mutable std::mutex mutex_;
    std::vector<SdkRef<Destination>> destinations_;
    SdkRef<MediaProfile> media_profile_;
};

// Loads "<name>.txt" from the SDK's common folder ("audiences" gives
// audiences.txt) and hands out a fresh Audience per request.
class AudienceEnumerator final : public SdkObject<AudienceEnumerator, producer::IAudienceEnumerator> {
public:
    Status VT_STDCALL Load(const char* name) override;
    Status VT_STDCALL GetAudience(producer::Count index, producer::IAudience** audience,
                                  std::int32_t reserved) override;
    producer::Count VT_STDCALL GetCount() override;

private:
    ~AudienceEnumerator() = default;
    mutable std::mutex mutex_;
    std::vector<audience_catalog::AudienceDefinition> definitions_;
};

}  // namespace encsession

#endif
