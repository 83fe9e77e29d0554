/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "audience_questions.h"

#include <cstring>

#include "../base/error_codes.h"
#include "../base/trace.h"
#include "../platform/platform.h"
#include "names.h"
#include "producer_vocabulary.h"
#include "sdk_ref.h"

namespace sdk_questions {

namespace {

using producer::SdkRef;
using producer::Status;
namespace property = producer::property;

// A count the stream states, or kNotStated where it does not (or answers
// with a count below 0).
int StatedCount(producer::IPropertyBag* bag, const char* name) {
    // A stated 0 is a valid answer and is returned as such.
    std::int32_t value = 0;
    if (bag->GetFlag(name, &value) < 0 || value < 0) {
        return kNotStated;
    }
    return value;
}

// A text the stream states, or null.
const char* StatedText(producer::IPropertyBag* bag, const char* name) {
    const char* value = nullptr;
    if (bag->GetString(name, &value) < 0) {
        return nullptr;
    }
    return value;
}

// The type must match exactly, case included; a stream that states no type matches none.
bool IsStreamOfType(producer::IStreamSettings* stream, const char* type) {
    const char* plugin_type = StatedText(stream, property::kPluginType);
    return plugin_type != nullptr && std::strcmp(plugin_type, type) == 0;
}

// The audience's first stream of `type`, or an empty holder.
SdkRef<producer::IStreamSettings> StreamOfType(producer::IAudience* audience, const char* type) {
    const producer::Count streams = audience->GetStreamCount();
    for (producer::Count k = 0; k < streams; ++k) {
        SdkRef<producer::IStreamSettings> stream;
        // A stream that cannot be fetched is passed over and the search goes on.
        if (audience->GetStream(k, stream.out()) >= 0 && IsStreamOfType(stream.get(), type)) {
            return stream;
        }
    }
    return SdkRef<producer::IStreamSettings>();
}

// Fills the facts in one pass over the streams. Nothing here fails the audience: what a stream
// does not state is left as not stated.
void ReadStreams(producer::IAudience* audience, AudienceFacts& facts) {
    const producer::Count streams = audience->GetStreamCount();
    // Summed in 64 bits, so that the rates cannot overflow before the total is compared with the
    // largest int.
    long long total = 0;
    // An audience without streams gets no total, rather than a total of 0.
    bool every_rate_stated = streams > 0;
    for (producer::Count k = 0; k < streams; ++k) {
        SdkRef<producer::IStreamSettings> stream;
        if (audience->GetStream(k, stream.out()) < 0) {
            every_rate_stated = false;
            continue;
        }
        const int rate = StatedCount(stream.get(), property::kBitRate);
        every_rate_stated = every_rate_stated && rate != kNotStated;
        total += rate != kNotStated ? rate : 0;
        // A known video_bps marks the video stream as taken: later video streams add to the total
        // but do not replace its size, frame rate or codec. Audio goes by audio_bps in the same
        // way.
        if (IsStreamOfType(stream.get(), producer::kVideoStreamType) && facts.video_bps == kNotStated) {
            facts.video_bps = rate;
            facts.max_width = StatedCount(stream.get(), property::kMaxFrameWidth);
            facts.max_height = StatedCount(stream.get(), property::kMaxFrameHeight);
            facts.max_fps = ParseFrameRate(StatedText(stream.get(), property::kMaxFrameRate));
            const char* codec = StatedText(stream.get(), property::kCodec);
            facts.video_codec = codec != nullptr ? codec : "";
        } else if (IsStreamOfType(stream.get(), producer::kAudioStreamType) && facts.audio_bps == kNotStated) {
            facts.audio_bps = rate;
        }
    }
    // A total that misses a stream would be too low, so it is given only when complete: 2000000
    // and 128000 give 2128000, but if either rate is unstated, total_bps is left as it was.
    if (every_rate_stated && total <= 0x7fffffff) {
        facts.total_bps = static_cast<int>(total);
    }
}

// The enumerator loaded with the definitions, or the failure code.
unsigned int LoadDefinitions(producer::IJobFactory* factory, SdkRef<producer::IAudienceEnumerator>& enumerator,
                             const char* asker) {
    if (producer::CreateObject(factory, enumerator) < 0) {
        trace::Format(260, "%s failed: the SDK's audience enumerator could not be created!", asker);
        return error_code::kQuestionEnumerator;
    }
    if (enumerator->Load(producer::kAudienceDefinitions) < 0) {
        trace::Format(260, "%s failed: the SDK did not load its audience definitions!", asker);
        return error_code::kQuestionDefinitions;
    }
    return 0;
}

}  // namespace

// The list owns its lock from construction to destruction, so no thread may still hold it or wait
// for it when the list goes.
AudienceList::AudienceList() : lock(platform::CreateLock()) {}

AudienceList::~AudienceList() { platform::DestroyLock(lock); }

// All or nothing: the list is emptied first and again when an audience cannot be read, so a
// failure code comes with an empty list, never a partial one.
unsigned int ReadAudiences(producer::IJobFactory* factory, std::vector<AudienceFacts>& audiences) {
    audiences.clear();
    SdkRef<producer::IAudienceEnumerator> enumerator;
    const unsigned int failed = LoadDefinitions(factory, enumerator, "GetAudienceCount");
    if (failed != 0) {
        return failed;
    }
    producer::Count count = enumerator->GetCount();
    // The cap bounds the loop whatever count the SDK answers; audiences beyond it are dropped with
    // a trace, not treated as a failure.
    if (count > kMostAudiences) {
        trace::Format(260, "GetAudienceCount: the SDK counts %u audiences, the first %u are read", count,
                      kMostAudiences);
        count = kMostAudiences;
    }
    for (producer::Count i = 0; i < count; ++i) {
        SdkRef<producer::IAudience> audience;
        const char* name = nullptr;
        if (enumerator->GetAudience(i, audience.out(), 0) < 0 || audience->GetString(property::kName, &name) < 0 ||
            name == nullptr) {
            trace::Format(260, "GetAudienceCount failed: audience %u of the SDK's definitions could not be read!", i);
            audiences.clear();
            return error_code::kQuestionAudienceRead;
        }
        AudienceFacts facts;
        facts.name = name;
        ReadStreams(audience.get(), facts);
        audiences.push_back(facts);
    }
    trace::Format(260, "GetAudienceCount: the SDK states %u audiences", count);
    return 0;
}

// Has three outcomes: a failure code, with the asked size left in `coded`; 0 with the asked size
// and false, when the SDK states no rule; or 0 with the SDK's size and true.
unsigned int AskCodedSize(producer::IJobFactory* factory, const char* audience_or_null, int width, int height,
                          CodedSize& coded) {
    coded = CodedSize{width, height, false};
    SdkRef<producer::IAudienceEnumerator> enumerator;
    const unsigned int failed = LoadDefinitions(factory, enumerator, "GetCodedVideoSize");
    if (failed != 0) {
        return failed;
    }
    SdkRef<producer::IAudience> audience;
    const producer::Count count = enumerator->GetCount();
    // Without a name the default audience is taken by its index, which is first checked against
    // the count.
    if (audience_or_null == nullptr) {
        if (producer::kDefaultAudienceIndex >= count ||
            enumerator->GetAudience(producer::kDefaultAudienceIndex, audience.out(), 0) < 0) {
            // Empties the holder whatever the failed call left in it, so that the one test below
            // covers both ways of choosing an audience.
            audience.Reset();
        }
    } else {
        // Searches no further than ReadAudiences reads. The first match wins, and an audience that
        // cannot be read is skipped here instead of ending the search.
        for (producer::Count i = 0; i < count && i < kMostAudiences; ++i) {
            SdkRef<producer::IAudience> candidate;
            const char* name = nullptr;
            if (enumerator->GetAudience(i, candidate.out(), 0) >= 0 &&
                candidate->GetString(property::kName, &name) >= 0 && name != nullptr &&
                sdk_names::EqualIgnoringCase(name, audience_or_null)) {
                // Moved out because `candidate` ends with this turn of the loop, while the
                // audience is still needed for its streams.
                audience = std::move(candidate);
                break;
            }
        }
    }
    if (!audience) {
        trace::WriteAscii("GetCodedVideoSize failed: the SDK knows no such audience!");
        return error_code::kCodedSizeAudience;
    }
    SdkRef<producer::IStreamSettings> video = StreamOfType(audience.get(), producer::kVideoStreamType);
    if (!video) {
        trace::WriteAscii("GetCodedVideoSize failed: the audience has no video stream!");
        return error_code::kCodedSizeNoVideo;
    }
    // The asked size has to be set before the coded one is read. The || chain keeps that order and
    // stops at the first call that fails.
    std::int32_t coded_width = 0;
    std::int32_t coded_height = 0;
    // An SDK that takes no asked size, or answers none (or none of at least
    // a pixel), states no rule: the size asked stands.
    if (video->SetFlag(property::kAskedFrameWidth, width) < 0 ||
        video->SetFlag(property::kAskedFrameHeight, height) < 0 ||
        video->GetFlag(property::kCodedFrameWidth, &coded_width) < 0 ||
        video->GetFlag(property::kCodedFrameHeight, &coded_height) < 0 || coded_width < 1 || coded_height < 1) {
        trace::Format(260, "GetCodedVideoSize: the SDK states no coded size, %dx%d stands", width, height);
        return 0;
    }
    coded = CodedSize{coded_width, coded_height, true};
    trace::Format(260, "GetCodedVideoSize: the SDK codes %dx%d at %dx%d", width, height, coded_width, coded_height);
    return 0;
}

// Reads plain decimals by hand, so the point is a point in any locale. "29.97" gives whole 29 and
// fraction 9 * 0.1 + 7 * 0.01. A sign, a space, a second point or a form such as "30000/1001"
// makes the whole text not stated.
double ParseFrameRate(const char* text) {
    if (text == nullptr || *text == '\0') {
        return kNotStated;
    }
    double whole = 0.0;
    double fraction = 0.0;
    double scale = 1.0;
    bool point = false;
    bool digit = false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '.' && !point) {
            point = true;
        } else if (*c >= '0' && *c <= '9') {
            digit = true;
            if (point) {
                scale /= 10.0;
                fraction += (*c - '0') * scale;
            } else {
                whole = whole * 10.0 + (*c - '0');
            }
        } else {
            return kNotStated;
        }
    }
    // A lone "." has no digit and is not stated, while "25." and ".5" are accepted.
    return digit ? whole + fraction : kNotStated;
}

}  // namespace sdk_questions
