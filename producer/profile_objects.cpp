/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "profile_objects.h"

#include <charconv>
#include <cmath>

#include "property_bag_object.h"
#include "realmedia_codecs.h"
#include "sdk_log.h"
#include "sdk_paths.h"

namespace encsession {

namespace {

namespace complexity = producer::complexity;
namespace video_mode = producer::video_mode;
namespace audio_mode = producer::audio_mode;

// The lower bound is excluded and the upper one included; infinities and NaN are refused.
bool InRange(double value, double above, double up_to) {
    return std::isfinite(value) && value > above && value <= up_to;
}

// The shortest decimal text that reads back as the value: "30", "7.5".
std::string DecimalText(double value) {
    // The shortest form of a double takes at most 24 characters, so 32 are enough. No terminating
    // null is written, hence the length taken from the end pointer.
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, written.ptr);
}

}  // namespace

// ---- Destination ----

bool Destination::IsNamedBy(producer::IPropertyBag* bag) {
    const std::optional<std::string> filename = BagText(bag, property::kFilename);
    return NamesPlugin(bag, producer::kFileDestination) && filename && !filename->empty();
}

// The file name is read without a check, so IsNamedBy must have accepted the bag first; a bag
// without one would dereference an empty optional.
Destination::Destination(producer::IPropertyBag* bag) : filename_(*BagText(bag, property::kFilename)) {}

// ---- StreamSettings ----

StreamSettings::StreamSettings(StreamType type, const audience_catalog::AudienceDefinition& audience)
    : type_(type),
      bit_rate_(type == StreamType::kAudio ? audience.audio_bps : audience.video_bps),
      audience_(audience),
      max_frame_rate_text_(DecimalText(audience.max_fps)) {
    // This is an ordinary stored text that a host can overwrite. The stream's own decisions go by
    // type_, which is fixed at construction.
    properties_.SetString(property::kPluginType,
                          type == StreamType::kAudio ? producer::kAudioStreamType : producer::kVideoStreamType);
}

// CheckText lets only the three known words through SetString, so medium is mainly the answer for
// a stream on which nothing was set.
Complexity StreamSettings::complexity() const {
    const std::string value = properties_.String(property::kEncodingComplexity).value_or(complexity::kMedium);
    if (value == complexity::kLow) {
        return Complexity::kLow;
    }
    if (value == complexity::kHigh) {
        return Complexity::kHigh;
    }
    return Complexity::kMedium;
}

// The choice is read from the store directly: going through GetString would ask ComputedText,
// which calls this method again without end. Without a usable choice the audience decides, and the
// result is null when no codec row fits it.
const char* StreamSettings::video_codec() const {
    if (const std::optional<std::string> chosen = properties_.String(property::kCodec)) {
        const realmedia::CodecRow* codec = realmedia::CodecNamed(*chosen);
        if (codec != nullptr) {
            return codec->name;
        }
    }
    const realmedia::CodecRow* codec = realmedia::CodecFor(audience_, true);
    return codec != nullptr ? codec->name : nullptr;
}

// SetString calls this before storing, so a refused value leaves the earlier one in force. Names
// not tested here are accepted with any text.
Status StreamSettings::CheckText(const std::string& name, const std::string& value) {
    if (name == property::kEncodingComplexity && value != complexity::kLow && value != complexity::kMedium &&
        value != complexity::kHigh) {
        return Refuse("no encoding complexity \"" + value + "\": low, medium or high");
    }
    // A host chooses another video codec of ours by its name.
    if (name == property::kCodec) {
        if (type_ != StreamType::kVideo) {
            return Refuse("an audio stream has no video codec to choose");
        }
        // Finding the name is not enough: a row that is not a video codec is refused as well.
        const realmedia::CodecRow* codec = realmedia::CodecNamed(value);
        if (codec == nullptr || !codec->video) {
            std::string ours;
            for (const realmedia::CodecRow* row : realmedia::CodecTable()) {
                if (row->video) {
                    ours += (ours.empty() ? "" : ", ") + std::string(row->name);
                }
            }
            return Refuse("no video codec \"" + value + "\": the SDK codes video with " + ours);
        }
    }
    return producer::kOk;
}

// The words go straight into the store, past CheckText. A later accepted value does not clear
// them; they stay until the next refusal made here.
Status StreamSettings::Refuse(const std::string& words) {
    sdk_log::Error(words);
    properties_.SetString(property::kFailureReason, words);
    return kInvalidArgument;
}

Status StreamSettings::CheckDouble(const std::string& name, double value) {
    // A key frame interval of 3600 passes, while 0 and 3600.5 are refused. Names without a bound
    // are stored as they come.
    if (name == property::kMaxKeyFrameInterval && !InRange(value, 0.0, 3600.0)) {
        return kInvalidArgument;
    }
    if (name == property::kMaxStartupLatency && !InRange(value, 0.0, 60.0)) {
        return kInvalidArgument;
    }
    return producer::kOk;
}

// GetFlag asks here before it looks in the store, so a value a host sets under one of these names
// is never what GetFlag answers. An empty result sends the question on to the store, as for the
// frame caps on an audio stream.
std::optional<std::int32_t> StreamSettings::ComputedFlag(const std::string& name) {
    if (name == property::kBitRate) {
        return bit_rate_;
    }
    if (type_ != StreamType::kVideo) {
        return std::nullopt;
    }
    if (name == property::kMaxFrameWidth) {
        return audience_.max_width;
    }
    if (name == property::kMaxFrameHeight) {
        return audience_.max_height;
    }
    if (name == property::kCodedFrameWidth || name == property::kCodedFrameHeight) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        // Both asked sides must be set and positive; with only one of them there is no coded size
        // to compute, and the store answers instead.
        if (properties_.GetFlag(property::kAskedFrameWidth, &width) < 0 ||
            properties_.GetFlag(property::kAskedFrameHeight, &height) < 0 || width <= 0 || height <= 0) {
            return std::nullopt;
        }
        // Width and height are worked out together from both asked sides and both caps, even
        // though the caller wants only one of them.
        const audience_catalog::FrameSize coded =
            audience_catalog::CodedFrameSize(width, height, audience_.max_width, audience_.max_height);
        return name == property::kCodedFrameWidth ? coded.width : coded.height;
    }
    return std::nullopt;
}

const char* StreamSettings::ComputedText(const std::string& name) {
    if (type_ != StreamType::kVideo) {
        return nullptr;
    }
    if (name == property::kMaxFrameRate) {
        // The text is a constant member because GetString hands out the bare pointer, which must
        // stay valid as long as the object; a string made here would be gone on return.
        return max_frame_rate_text_.c_str();
    }
    if (name == property::kCodec) {
        return video_codec();
    }
    return nullptr;
}

// ---- Audience ----

Audience::Audience(const audience_catalog::AudienceDefinition& definition) {
    properties_.SetString(property::kName, definition.name);
    // Audio must be added before video, since clients reach the streams by index. Each stream
    // copies the definition, so the caller's may go afterwards.
    streams_.push_back(SdkRef<StreamSettings>(new StreamSettings(StreamType::kAudio, definition)));
    streams_.push_back(SdkRef<StreamSettings>(new StreamSettings(StreamType::kVideo, definition)));
}

Status Audience::GetStream(producer::Count index, producer::IStreamSettings** stream) {
    if (stream == nullptr) {
        return producer::kNullPointer;
    }
    *stream = nullptr;
    // The result is already null at this point, so a refused index leaves no stale pointer with
    // the caller. No lock is needed: the list is filled in the constructor and not changed later.
    if (index >= streams_.size()) {
        return kInvalidArgument;
    }
    return HandOut(streams_[index].get(), stream);
}

producer::Count Audience::GetStreamCount() { return static_cast<producer::Count>(streams_.size()); }

// Finds the stream by its type rather than its index; the reference is empty if there is none of
// that type.
SdkRef<StreamSettings> Audience::stream(StreamType type) const {
    for (const SdkRef<StreamSettings>& stream : streams_) {
        if (stream->type() == type) {
            return stream;
        }
    }
    return SdkRef<StreamSettings>();
}

// ---- MediaProfile ----

MediaProfile::MediaProfile() {
    // The defaults are stored like set values, so a host reads them back through GetString before
    // it has set anything.
    properties_.SetString(property::kVideoMode, video_mode::kNormal);
    properties_.SetString(property::kAudioMode, audio_mode::kMusic);
}

// The words are compared exactly, so "Normal" is refused where "normal" passes. Properties other
// than the two modes are not checked.
Status MediaProfile::CheckText(const std::string& name, const std::string& value) {
    if (name == property::kVideoMode && value != video_mode::kNormal && value != video_mode::kSmooth &&
        value != video_mode::kSharp) {
        return kInvalidArgument;
    }
    if (name == property::kAudioMode && value != audio_mode::kMusic && value != audio_mode::kVoice) {
        return kInvalidArgument;
    }
    return producer::kOk;
}

Status MediaProfile::AddAudience(producer::IAudience* audience) {
    // The list holds the SDK's own class, not the interface, so an object with no Audience of ours
    // behind it is refused. The question is put before the lock is taken, so no call into the
    // client's object runs under it.
    SdkRef<Audience> own = OwnObject<Audience>(audience);
    if (!own) {
        return kInvalidArgument;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Duplicates are not looked for: an audience added twice is counted and handed out twice.
    audiences_.push_back(std::move(own));
    return producer::kOk;
}

Status MediaProfile::GetAudience(producer::Count index, producer::IAudience** audience) {
    if (audience == nullptr) {
        return producer::kNullPointer;
    }
    *audience = nullptr;
    // The lock covers both the bounds check and the hand-over, because a concurrent AddAudience
    // may move the vector's storage.
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= audiences_.size()) {
        return kInvalidArgument;
    }
    return HandOut(audiences_[index].get(), audience);
}

producer::Count MediaProfile::GetAudienceCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<producer::Count>(audiences_.size());
}

std::vector<SdkRef<Audience>> MediaProfile::audiences() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The caller gets a copy of the list and can walk it without the lock; audiences added
    // afterwards do not appear in it.
    return audiences_;
}

// A missing value or one that is neither smooth nor sharp counts as normal.
VideoMode MediaProfile::video_mode() const {
    const std::string mode = properties_.String(property::kVideoMode).value_or(video_mode::kNormal);
    if (mode == video_mode::kSmooth) {
        return VideoMode::kSmooth;
    }
    return mode == video_mode::kSharp ? VideoMode::kSharp : VideoMode::kNormal;
}

AudioMode MediaProfile::audio_mode() const {
    return properties_.String(property::kAudioMode).value_or(audio_mode::kMusic) == audio_mode::kVoice
               ? AudioMode::kVoice
               : AudioMode::kMusic;
}

// ---- OutputProfile ----

Status OutputProfile::AddDestination(producer::IDestination* destination) {
    SdkRef<Destination> own = OwnObject<Destination>(destination);
    if (!own) {
        return kInvalidArgument;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    destinations_.push_back(std::move(own));
    return producer::kOk;
}

Status OutputProfile::GetMediaProfile(producer::IMediaProfile** profile) {
    if (profile == nullptr) {
        return producer::kNullPointer;
    }
    *profile = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    // Until SetMediaProfile has succeeded once there is nothing to hand out, and the caller's
    // pointer stays null.
    if (!media_profile_) {
        return kNotFound;
    }
    return HandOut(media_profile_.get(), profile);
}

Status OutputProfile::SetMediaProfile(producer::IMediaProfile* profile) {
    SdkRef<MediaProfile> own = OwnObject<MediaProfile>(profile);
    // A refused profile leaves the one set before in place.
    if (!own) {
        return kInvalidArgument;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    media_profile_ = std::move(own);
    return producer::kOk;
}

std::vector<SdkRef<Destination>> OutputProfile::destinations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy, as with the audiences: a destination added later is not seen by a caller already
    // working through the list.
    return destinations_;
}

// The reference is empty when no profile has been set, so the caller must test it before use.
SdkRef<MediaProfile> OutputProfile::media_profile() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return media_profile_;
}

// ---- AudienceEnumerator ----

Status AudienceEnumerator::Load(const char* name) {
    if (name == nullptr) {
        return producer::kNullPointer;
    }
    const std::string plain(name);
    // A plain name only: the definitions come from the common folder.
    if (plain.empty() || plain.find_first_of("/\\") != std::string::npos || plain.find("..") != std::string::npos) {
        return kInvalidArgument;
    }
    const std::string path = sdk_paths::Folder(producer::search_path::kCommon) + "/" + plain + ".txt";
    // The file is read into a local list without the lock, and a failed load leaves the
    // definitions loaded earlier untouched.
    std::vector<audience_catalog::AudienceDefinition> definitions;
    std::string error;
    if (!audience_catalog::Load(path, definitions, &error)) {
        sdk_log::Error("cannot load the audiences: " + error);
        return kNotFound;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // A successful load replaces the whole list instead of adding to it, so indexes and the count
    // from before no longer apply.
    definitions_ = std::move(definitions);
    return producer::kOk;
}

Status AudienceEnumerator::GetAudience(producer::Count index, producer::IAudience** audience,
                                       std::int32_t /*reserved*/) {
    if (audience == nullptr) {
        return producer::kNullPointer;
    }
    *audience = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    // Before the first successful load the list is empty and every index is refused. Each accepted
    // request builds its own Audience, so properties set on one do not show on another of the same
    // index.
    if (index >= definitions_.size()) {
        return kInvalidArgument;
    }
    *audience = new Audience(definitions_[index]);
    return producer::kOk;
}

// Gives 0 before anything is loaded. Another thread's Load may change the count before the caller
// uses it, so GetAudience checks the index again.
producer::Count AudienceEnumerator::GetCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<producer::Count>(definitions_.size());
}

}  // namespace encsession
