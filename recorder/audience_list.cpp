/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "audience_list.h"

#include <strings.h>

#include <cstdio>

#include "error_sentences.h"
#include "utf16_text.h"
#include "vantropeu.h"

namespace {

// The SDK's own words for the failure of a question, else the library's
// meaning of its code.
std::string QuestionFailure(CVantrope& encoder) {
    const char* reason = encoder.GetFailureReason();
    if (reason != nullptr && reason[0] != 0) return reason;
    const unsigned int code = encoder.GetLastError();
    // Zero stands for no recorded failure, as when the count is simply 0, so there is no code to
    // look up.
    if (code == 0) return "the SDK states no audience";
    return LastErrorMeaning(code);
}

// Any negative figure counts as not stated, while 0 prints as "0". Rounded to whole kilobits:
// 64000 gives "64".
std::string Kilobits(int bps) {
    if (bps < 0) return "?";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", bps / 1000.0);
    return text;
}

std::string FrameRate(double fps) {
    if (fps < 0) return "?";
    if (fps == 0) return "any";
    char text[32];
    std::snprintf(text, sizeof text, "%g", fps);
    return text;
}

std::string FrameSizeCap(const AudienceInfo& a) {
    // Tested before HasSizeCap, which is false for negative sizes too and would turn an unknown
    // cap into "any".
    if (a.max_width < 0 || a.max_height < 0) return "?";
    if (!a.HasSizeCap()) return "any";
    return std::to_string(a.max_width) + "x" + std::to_string(a.max_height);
}

}  // namespace

// The pointer leads into the audiences vector, so it holds only while the list lives and is not
// changed.
const AudienceInfo* AudienceList::Find(const std::string& name) const {
    for (const AudienceInfo& audience : audiences) {
        if (strcasecmp(audience.name.c_str(), name.c_str()) == 0) return &audience;
    }
    return nullptr;
}

const AudienceInfo* AudienceList::Chosen(const std::string& name) const {
    // A name that is not found gives null; it never falls back to the default.
    if (!name.empty()) return Find(name);
    for (const AudienceInfo& audience : audiences) {
        if (audience.is_default) return &audience;
    }
    return nullptr;
}

AudienceList AskSdkAudiences() {
    AudienceList list;
    CVantrope encoder;
    const int count = encoder.GetAudienceCount();
    if (count <= 0) {
        list.error = QuestionFailure(encoder);
        return list;
    }
    for (int index = 0; index < count; ++index) {
        VtAudienceInfo info{};
        info.size = sizeof info;
        if (encoder.GetAudienceInfo(index, &info) == 0) {
            // All or nothing: one failed question drops the audiences gathered so far, so a list
            // that is not loaded holds none.
            list.audiences.clear();
            list.error = QuestionFailure(encoder);
            return list;
        }
        AudienceInfo audience;
        // Forces an end within the array before the conversion reads it. The elements are wider
        // than a byte, hence the division; video_codec below needs none.
        info.name[sizeof info.name / sizeof info.name[0] - 1] = 0;
        audience.name = Utf16ToUtf8(info.name);
        audience.total_bps = info.total_bps;
        audience.video_bps = info.video_bps;
        audience.audio_bps = info.audio_bps;
        audience.max_fps = info.max_fps;
        audience.max_width = info.max_width;
        audience.max_height = info.max_height;
        info.video_codec[sizeof info.video_codec - 1] = 0;
        audience.video_codec = info.video_codec;
        audience.is_default = info.is_default != 0;
        list.audiences.push_back(std::move(audience));
    }
    list.loaded = true;
    return list;
}

CodedSize AskCodedSize(const std::string& audience, int width, int height) {
    CodedSize coded{{width, height}, false};
    CVantrope encoder;
    const std::u16string name = Utf8ToUtf16(audience);
    int coded_width = 0, coded_height = 0;
    // An empty name goes as null, which asks for the default. The converted name is a local so
    // that its pointer stays valid during the call.
    const int answer = encoder.GetCodedVideoSize(audience.empty() ? nullptr : name.c_str(), width, height, &coded_width,
                                                 &coded_height);
    // Both sides must be positive as well; otherwise the size asked is returned with stated false.
    if (answer == 1 && coded_width > 0 && coded_height > 0) coded = {{coded_width, coded_height}, true};
    return coded;
}

std::string UnreadableSentence(const AudienceList& list) {
    return "the audience definitions cannot be read (" + list.error +
           "); reinstall the real folder beside vantropeu-record";
}

std::string InstalledAudienceProblem(const AudienceList& list, const std::string& name, bool* usage_error) {
    *usage_error = false;
    // Comes before the name check, since Find on an unloaded list would blame the user for an
    // unknown name.
    if (!list.loaded) return UnreadableSentence(list);
    if (!name.empty() && list.Find(name) == nullptr) {
        *usage_error = true;
        return "unknown audience '" + name + "'; --list-audiences shows the " + std::to_string(list.audiences.size()) +
               " audiences the encoder knows";
    }
    // Only an empty name can get here with null, because a given name has already been found.
    if (list.Chosen(name) == nullptr) {
        return "the producer SDK has " + std::to_string(list.audiences.size()) +
               " audiences, none of them the library's default; name one with --audience (see --list-audiences)";
    }
    return {};
}

std::string FormatAudienceTable(const AudienceList& list) {
    std::string table = "name                  total kbit/s  video kbit/s  audio kbit/s  max fps  max size   codec\n";
    for (size_t i = 0; i < list.audiences.size(); ++i) {
        const AudienceInfo& a = list.audiences[i];
        char line[256];
        std::snprintf(line, sizeof line, "%-20s %13s %13s %13s %8s  %-9s  %-5s%s\n", a.name.c_str(),
                      Kilobits(a.total_bps).c_str(), Kilobits(a.video_bps).c_str(), Kilobits(a.audio_bps).c_str(),
                      FrameRate(a.max_fps).c_str(), FrameSizeCap(a).c_str(),
                      a.video_codec.empty() ? "?" : a.video_codec.c_str(), a.is_default ? "  (default)" : "");
        const std::string text = line;
        // Cuts the padding of the last column and puts the newline back: "?" padded to five loses
        // four spaces. A row cut short by the 256-byte buffer also gets its newline this way.
        table += text.substr(0, text.find_last_not_of(" \n") + 1) + "\n";
    }
    return table;
}
