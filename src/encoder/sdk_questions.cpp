/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What a host asks of the producer SDK outside an encode: its audiences and
 * the size it codes a picture at. Each question loads the SDK beside the
 * executable as Encode loads it (src/sdk/sdk_loading.h), asks it through its
 * own interface (src/sdk/audience_questions.h) and gives everything up again
 * before it returns, the host's current directory put back: nothing of it
 * stays for a later Encode to meet. While this object's encode runs the SDK
 * is the encode's, and a question is refused; the audiences read before it
 * are still given by GetAudienceInfo.
 */
#include <cstddef>
#include <cstring>

#include "../../include/vantropeu.h"
#include "../base/error_codes.h"
#include "../base/inside_calls.h"
#include "../base/shared_field.h"
#include "../base/trace.h"
#include "../platform/platform.h"
#include "../sdk/audience_questions.h"
#include "../sdk/job_report.h"
#include "../sdk/sdk_loading.h"
#include "producer_vocabulary.h"

namespace {

// Holds the object's question lock while it lives.
class QuestionLock {
public:
    explicit QuestionLock(VtLock* lock) : lock_(lock) { platform::EnterLock(lock_); }
    ~QuestionLock() { platform::LeaveLock(lock_); }
    QuestionLock(const QuestionLock&) = delete;
    QuestionLock& operator=(const QuestionLock&) = delete;

private:
    VtLock* lock_;
};

// Loads the SDK, runs `ask` with its job factory and gives the SDK up.
// Returns 0, or the code of the failure, which the caller stores. The
// loader's words for an SDK that cannot be loaded go to `reason`.
template <typename Ask>
unsigned int AskLoadedSdk(const char* asker, job_report::FailureReason& reason, Ask ask) {
    const platform::VtString host_directory = platform::CurrentDirectory();
    sdk_loading::LoadedSdk loaded;
    unsigned int code = 0;
    if (sdk_loading::Load(loaded, reason) < 0) {
        trace::Format(260, "%s failed: the producer SDK could not be loaded!", asker);
        code = error_code::kQuestionSdkLoad;
    } else {
        code = ask(loaded.factory);
    }
    sdk_loading::Unload(loaded);
    platform::SetCurrentDirectory(host_directory);
    return code;
}

void CopyName(const std::string& ansi, VtChar (&out)[64]) {
    const platform::VtString name = platform::FromAnsi(ansi.c_str());
    const std::size_t units = name.size() < 63 ? name.size() : 63;
    if (units < name.size()) {
        trace::Format(260, "GetAudienceInfo: an audience name of %u units is cut to 63",
                      static_cast<unsigned int>(name.size()));
    }
    std::memcpy(out, name.data(), units * sizeof(VtChar));
    out[units] = 0;
}

}  // namespace

bool CVantrope::EncodeRuns() const {
    return shared::Load(m_encode_started) != 0 && m_video_thread_owned != nullptr &&
           !platform::ThreadHasEnded(m_video_thread_owned);
}

// Reads the SDK's audiences into the object's list; the caller holds its
// lock. Returns 0 or the stored failure code. A question that fails keeps
// its own words (or none) for GetFailureReason, in place of the last ones.
int CVantrope::ReadSdkAudiences() {
    unsigned int code = error_code::kQuestionDuringEncode;
    job_report::FailureReason reason;
    if (EncodeRuns()) {
        trace::WriteAscii("GetAudienceCount failed: this object's encode runs!");
    } else {
        sdk_questions::AudienceList& list = *m_audience_list;
        code = AskLoadedSdk("GetAudienceCount", reason, [&list](producer::IJobFactory* factory) {
            return sdk_questions::ReadAudiences(factory, list.audiences);
        });
        list.read = code == 0;
    }
    if (code != 0) {
        m_failure_reason->Forget();
        m_failure_reason->Keep(reason.Text());
        shared::Store(m_last_error, code);
    }
    return static_cast<int>(code);
}

int CVantrope::GetAudienceCount() {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    const QuestionLock lock(m_audience_list->lock);
    if (ReadSdkAudiences() != 0) {
        return 0;
    }
    return static_cast<int>(m_audience_list->audiences.size());
}

// The first version of the struct ends where the default mark begins.
static_assert(offsetof(VtAudienceInfo, is_default) == VANTROPEU_AUDIENCE_INFO_FIRST_SIZE);

int CVantrope::GetAudienceInfo(int index, VtAudienceInfo* info) {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    if (info == nullptr || info->size < VANTROPEU_AUDIENCE_INFO_FIRST_SIZE) {
        shared::Store(m_last_error, error_code::kAudienceInfoSize);
        trace::WriteAscii("GetAudienceInfo failed: no struct, or one too small!");
        return 0;
    }
    const QuestionLock lock(m_audience_list->lock);
    if (!m_audience_list->read && ReadSdkAudiences() != 0) {
        return 0;
    }
    const std::vector<sdk_questions::AudienceFacts>& audiences = m_audience_list->audiences;
    if (index < 0 || static_cast<std::size_t>(index) >= audiences.size()) {
        shared::Store(m_last_error, error_code::kAudienceInfoIndex);
        trace::Format(260, "GetAudienceInfo failed: the SDK has no audience %d!", index);
        return 0;
    }
    const sdk_questions::AudienceFacts& facts = audiences[static_cast<std::size_t>(index)];
    // As far as the host's struct holds: a first-version host gets no mark.
    const unsigned int size = info->size;
    const std::size_t filled = size < sizeof(VtAudienceInfo) ? size : sizeof(VtAudienceInfo);
    std::memset(info, 0, filled);
    info->size = size;
    info->index = index;
    CopyName(facts.name, info->name);
    info->total_bps = facts.total_bps;
    info->video_bps = facts.video_bps;
    info->audio_bps = facts.audio_bps;
    info->max_width = facts.max_width;
    info->max_height = facts.max_height;
    info->max_fps = facts.max_fps;
    std::strncpy(info->video_codec, facts.video_codec.c_str(), sizeof info->video_codec - 1);
    if (filled >= offsetof(VtAudienceInfo, is_default) + sizeof info->is_default) {
        // The audience SetupAudiences takes when the host names none.
        info->is_default = static_cast<producer::Count>(index) == producer::kDefaultAudienceIndex ? 1 : 0;
    }
    return static_cast<int>(filled);
}

int CVantrope::GetCodedVideoSize(const VtChar* audience, int width, int height, int* coded_width, int* coded_height) {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    auto fail = [this](unsigned int code) {
        shared::Store(m_last_error, code);
        return 0;
    };
    if (width < 1 || height < 1 || coded_width == nullptr || coded_height == nullptr) {
        trace::WriteAscii("GetCodedVideoSize failed: no size of at least a pixel, or no place for the answer!");
        return fail(error_code::kCodedSizeArguments);
    }
    // The name as SetupAudiences hands it over; none names the default audience.
    char wanted[64] = {0};
    const bool named = audience != nullptr && audience[0] != 0;
    if (named && platform::ToAnsi(audience, wanted, sizeof wanted) == 0) {
        trace::WriteAscii(
            "GetCodedVideoSize failed: the audience name does not fit in 64 bytes of the ANSI code page!");
        return fail(error_code::kCodedSizeAudienceName);
    }
    const QuestionLock lock(m_audience_list->lock);
    if (EncodeRuns()) {
        trace::WriteAscii("GetCodedVideoSize failed: this object's encode runs!");
        return fail(error_code::kQuestionDuringEncode);
    }
    job_report::FailureReason reason;
    sdk_questions::CodedSize coded{width, height, false};
    const unsigned int code = AskLoadedSdk("GetCodedVideoSize", reason, [&](producer::IJobFactory* factory) {
        return sdk_questions::AskCodedSize(factory, named ? wanted : nullptr, width, height, coded);
    });
    if (code != 0) {
        m_failure_reason->Forget();
        m_failure_reason->Keep(reason.Text());
        return fail(code);
    }
    *coded_width = coded.width;
    *coded_height = coded.height;
    return coded.stated ? 1 : 2;
}
