/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The record library of the test SDK: the call log, the samples, the failure
 * rules, the live-object counts, the settings. One mutex guards it all.
 */
#define FAKESDK_RECORD_BUILDING
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fake_sdk_internal.h"
#include "producer_vocabulary.h"

namespace {

// ResetLocked copies this table into the changeable audience list, while
// FakeSdkDefaultAudienceName reads it directly. Being constant, it needs no lock there, and
// FakeSdkSetAudiences does not alter what that function returns.
const char* const kDefaultAudiences[] = {
    "28k Dial-up",       "56k Dial-up",       "64k Single ISDN",   "112k Dual ISDN",
    "150k LAN",          "200k LAN",          "225k DSL or Cable", "256k DSL or Cable",
    "300k DSL or Cable", "350k DSL or Cable", "384k DSL or Cable", "450k DSL or Cable",
    "512k DSL or Cable", "750k Broadband",    "1M Broadband",      "2M Broadband",
};
constexpr int kDefaultAudienceCount = sizeof kDefaultAudiences / sizeof kDefaultAudiences[0];

// One failure rule. Each matching call that reaches it raises seen, and the rule fires only when
// seen becomes equal to occurrence, so occurrence counts from 1 and a value of 0 or less does not
// fire. A rule that has fired stays in the list.
struct Rule {
    std::string pattern;
    int occurrence;
    int32_t status;
    int seen;
};

struct Record {
    std::mutex mutex;
    std::deque<std::string> calls;
    std::vector<FakeSample> samples[2];
    std::vector<Rule> rules;
    // Net count per kind. An entry stays in the map after its count returns to zero.
    std::map<std::string, int> live;
    int module_loaded = 0;
    FakeSdkSettings settings{1, 1, -1, -1, 0, 0};
    std::vector<std::string> audiences;
    std::vector<std::string> stream_types;
    std::map<std::string, int32_t> default_flags;  // "kind\nname"
    std::map<std::string, std::string> default_strings;
    std::vector<FakeStreamProperty> stream_properties;
    // Tells an empty block apart from no block at all, which the readers report as -1.
    bool has_block = false;
    std::string block;
    std::string block_directory;
    bool hold = false;
    // The number of threads now waiting in FakeSdkInternalAwaitHold.
    int held = 0;
    std::condition_variable hold_changed;
    bool keep_audio_bytes = false;
    std::vector<unsigned char> audio_bytes;
    FakeSdkFireHook fire_hook = nullptr;
    std::mutex fire_mutex;  // held while the hook runs, so the module cannot go meanwhile

    Record() { ResetLocked(); }
    // The caller must hold the mutex, except the constructor, whose object no other thread can
    // reach yet. The live counts, module_loaded, held and the fire hook are left alone, so they
    // carry over a reset. In particular, each waiting thread lowers held itself, so zeroing it
    // here would drive it negative.
    void ResetLocked() {
        calls.clear();
        samples[0].clear();
        samples[1].clear();
        rules.clear();
        settings = FakeSdkSettings{1, 1, -1, -1, 0, 0};
        stream_properties.clear();
        hold = false;
        // Threads waiting on the old hold must be woken here, or they would sleep on although hold
        // is now false. They go on once the caller releases the mutex.
        hold_changed.notify_all();
        keep_audio_bytes = false;
        audio_bytes.clear();
        audiences.assign(kDefaultAudiences, kDefaultAudiences + kDefaultAudienceCount);
        stream_types = {producer::kAudioStreamType, producer::kVideoStreamType};
        default_flags.clear();
        default_strings.clear();
        has_block = false;
        block.clear();
        block_directory.clear();
    }
};

Record& R() {
    static Record* record = new Record;  // never destroyed: threads may report late
    return *record;
}

// Returns the number of texts whatever the index, so a caller can learn the count with an index of
// -1 or a null buffer. An index out of range leaves the buffer untouched. A long text is cut: with
// size 5, "28k Dial-up" becomes "28k " and a terminator.
int CopyText(const std::vector<std::string>& texts, int index, char* out, int size) {
    if (index >= 0 && index < static_cast<int>(texts.size()) && out != nullptr && size > 0) {
        std::strncpy(out, texts[index].c_str(), static_cast<size_t>(size) - 1);
        // strncpy writes no terminator when the text fills the space it was given.
        out[size - 1] = '\0';
    }
    return static_cast<int>(texts.size());
}

// The newline keeps pairs apart that would otherwise join to the same key, such as "ab" with "c"
// and "a" with "bc".
std::string Key(const char* kind, const char* name) { return std::string(kind) + "\n" + name; }

// A pattern with a parenthesis is compared as a prefix of the whole call text, so "Foo(1" matches
// "Foo(1, 2)" but also "Foo(12)". A pattern without one must equal the operation name in full.
bool Matches(const Rule& rule, const char* text, const char* operation) {
    if (rule.pattern.find('(') != std::string::npos) {
        return std::strncmp(text, rule.pattern.c_str(), rule.pattern.size()) == 0;
    }
    return rule.pattern == operation;
}

}  // namespace

FAKESDK_API void FakeSdkReset(void) {
    std::lock_guard<std::mutex> guard(R().mutex);
    R().ResetLocked();
}

FAKESDK_API int FakeSdkCallCount(void) {
    std::lock_guard<std::mutex> guard(R().mutex);
    return static_cast<int>(R().calls.size());
}

FAKESDK_API const char* FakeSdkCall(int index) {
    std::lock_guard<std::mutex> guard(R().mutex);
    if (index < 0 || index >= static_cast<int>(R().calls.size())) {
        return nullptr;
    }
    // The pointer outlives the lock. Appending to a deque does not move its existing elements, so
    // the text stays valid while more calls are logged, until a reset clears the log.
    return R().calls[static_cast<size_t>(index)].c_str();
}

// Returns the index of the first call at or after from that starts with prefix, or -1. A negative
// from counts as 0. To find the next match, pass the last result plus 1.
FAKESDK_API int FakeSdkFindCall(const char* prefix, int from) {
    std::lock_guard<std::mutex> guard(R().mutex);
    const size_t length = std::strlen(prefix);
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < R().calls.size(); ++i) {
        if (R().calls[i].compare(0, length, prefix) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

FAKESDK_API int FakeSdkSampleCount(int pin) {
    std::lock_guard<std::mutex> guard(R().mutex);
    return pin == 0 || pin == 1 ? static_cast<int>(R().samples[pin].size()) : 0;
}

FAKESDK_API int FakeSdkSample(int pin, int index, FakeSample* out) {
    std::lock_guard<std::mutex> guard(R().mutex);
    if ((pin != 0 && pin != 1) || index < 0 || index >= static_cast<int>(R().samples[pin].size())) {
        return 0;
    }
    if (out != nullptr) {
        *out = R().samples[pin][static_cast<size_t>(index)];
    }
    return 1;
}

FAKESDK_API void FakeSdkFailCall(const char* operation, int occurrence, int32_t status) {
    std::lock_guard<std::mutex> guard(R().mutex);
    // seen starts at 0, so calls logged before the rule was added do not count towards occurrence.
    R().rules.push_back(Rule{operation, occurrence, status, 0});
}

FAKESDK_API int FakeSdkLiveObjects(const char* kind_or_null) {
    std::lock_guard<std::mutex> guard(R().mutex);
    if (kind_or_null != nullptr) {
        auto found = R().live.find(kind_or_null);
        return found == R().live.end() ? 0 : found->second;
    }
    int total = 0;
    for (const auto& entry : R().live) {
        total += entry.second;
    }
    return total;
}

FAKESDK_API int FakeSdkModuleLoaded(void) {
    std::lock_guard<std::mutex> guard(R().mutex);
    return R().module_loaded;
}

FAKESDK_API void FakeSdkSetAutoEvents(int started, int finished) {
    std::lock_guard<std::mutex> guard(R().mutex);
    R().settings.auto_started = started;
    R().settings.auto_finished = finished;
}

FAKESDK_API void FakeSdkSetEventDelayMs(int started_ms, int finished_ms) {
    std::lock_guard<std::mutex> guard(R().mutex);
    R().settings.started_delay_ms = started_ms;
    R().settings.finished_delay_ms = finished_ms;
}

// The hook is copied under the main mutex but runs with only fire_mutex held, so it may call
// functions here that take the main mutex. It must not call this function or
// FakeSdkInternalSetFireHook on the same thread, as fire_mutex is not recursive. Without a hook
// the result is 0.
FAKESDK_API int FakeSdkFireEvent(int32_t event) {
    std::lock_guard<std::mutex> fire(R().fire_mutex);
    FakeSdkFireHook hook = nullptr;
    {
        std::lock_guard<std::mutex> guard(R().mutex);
        hook = R().fire_hook;
    }
    return hook != nullptr ? hook(event) : 0;
}

FAKESDK_API void FakeSdkSetEncodeDelayMs(int milliseconds) {
    std::lock_guard<std::mutex> guard(R().mutex);
    R().settings.encode_delay_ms = milliseconds;
}

FAKESDK_API void FakeSdkHoldSamples(int hold) {
    std::lock_guard<std::mutex> guard(R().mutex);
    R().hold = hold != 0;
    R().hold_changed.notify_all();
}

FAKESDK_API int FakeSdkHeldSamples(void) {
    std::lock_guard<std::mutex> guard(R().mutex);
    return R().held;
}

// Turning this off stops further collection but keeps the bytes gathered so far; a reset drops
// them.
FAKESDK_API void FakeSdkKeepAudioBytes(int keep) {
    std::lock_guard<std::mutex> guard(R().mutex);
    R().keep_audio_bytes = keep != 0;
}

// Returns the full length even when less is copied: with 10 bytes stored and size 4, it copies 4
// and returns 10. A null buffer asks for the length alone.
FAKESDK_API int FakeSdkAudioBytes(unsigned char* out, int size) {
    std::lock_guard<std::mutex> guard(R().mutex);
    const int length = static_cast<int>(R().audio_bytes.size());
    if (out != nullptr && size > 0) {
        std::memcpy(out, R().audio_bytes.data(), static_cast<size_t>(std::min(size, length)));
    }
    return length;
}

FAKESDK_API int FakeSdkAccessPathBlock(char* out, int size) {
    std::lock_guard<std::mutex> guard(R().mutex);
    if (!R().has_block) {
        return -1;
    }
    const int length = static_cast<int>(R().block.size());
    if (out != nullptr && size > 0) {
        std::memcpy(out, R().block.data(), static_cast<size_t>(std::min(size, length)));
    }
    return length;
}

FAKESDK_API int FakeSdkAccessPathDirectory(char* out, int size) {
    std::lock_guard<std::mutex> guard(R().mutex);
    if (!R().has_block) {
        return -1;
    }
    if (out != nullptr && size > 0) {
        std::strncpy(out, R().block_directory.c_str(), static_cast<size_t>(size) - 1);
        out[size - 1] = '\0';
    }
    // The length leaves out the terminator, so a buffer needs one byte more to take the whole
    // text.
    return static_cast<int>(R().block_directory.size());
}

FAKESDK_API void FakeSdkSetAudiences(const char* const* names, int count) {
    std::lock_guard<std::mutex> guard(R().mutex);
    // A count of zero or less leaves an empty list, not the defaults.
    R().audiences.assign(names, names + std::max(count, 0));
}

FAKESDK_API void FakeSdkSetStreamTypes(const char* const* plugin_types, int count) {
    std::lock_guard<std::mutex> guard(R().mutex);
    R().stream_types.assign(plugin_types, plugin_types + std::max(count, 0));
}

namespace {

FakeStreamProperty StreamProperty(int audience, int stream, const char* name) {
    // Starting from all zeros means the last byte of name, which strncpy never reaches, ends the
    // string even when the name is cut.
    FakeStreamProperty property{};
    property.audience = audience;
    property.stream = stream;
    std::strncpy(property.name, name, sizeof property.name - 1);
    return property;
}

}  // namespace

FAKESDK_API void FakeSdkSetStreamFlag(int audience, int stream, const char* name, int32_t value) {
    FakeStreamProperty property = StreamProperty(audience, stream, name);
    property.flag = value;
    std::lock_guard<std::mutex> guard(R().mutex);
    // Entries are appended, not replaced, so setting the same property twice leaves both, in the
    // order they were set.
    R().stream_properties.push_back(property);
}

FAKESDK_API void FakeSdkSetStreamString(int audience, int stream, const char* name, const char* value) {
    FakeStreamProperty property = StreamProperty(audience, stream, name);
    property.is_string = 1;
    std::strncpy(property.text, value, sizeof property.text - 1);
    std::lock_guard<std::mutex> guard(R().mutex);
    R().stream_properties.push_back(property);
}

FAKESDK_API void FakeSdkSetCodedSizeMultiple(int multiple) {
    std::lock_guard<std::mutex> guard(R().mutex);
    R().settings.coded_size_multiple = multiple;
}

// Returns the count for any index, so a caller can walk from 0 up to it. out is written only for
// an index in range, and must not be null then.
FAKESDK_API int FakeSdkInternalStreamProperty(int index, FakeStreamProperty* out) {
    std::lock_guard<std::mutex> guard(R().mutex);
    const std::vector<FakeStreamProperty>& properties = R().stream_properties;
    if (index >= 0 && static_cast<size_t>(index) < properties.size()) {
        *out = properties[static_cast<size_t>(index)];
    }
    return static_cast<int>(properties.size());
}

FAKESDK_API const char* FakeSdkDefaultAudienceName(int index) {
    return index >= 0 && index < kDefaultAudienceCount ? kDefaultAudiences[index] : nullptr;
}

FAKESDK_API void FakeSdkSetDefaultFlag(const char* kind, const char* name, int32_t value) {
    std::lock_guard<std::mutex> guard(R().mutex);
    R().default_flags[Key(kind, name)] = value;
}

FAKESDK_API void FakeSdkSetDefaultString(const char* kind, const char* name, const char* value) {
    std::lock_guard<std::mutex> guard(R().mutex);
    R().default_strings[Key(kind, name)] = value;
}

// The module's side.

FAKESDK_API int FakeSdkInternalCall(const char* text, const char* operation, int32_t* status) {
    std::lock_guard<std::mutex> guard(R().mutex);
    // Logged before the rules are tried, so a call that is made to fail still appears in the log.
    R().calls.emplace_back(text);
    for (Rule& rule : R().rules) {
        // The match is tested first, so seen rises only for matching calls. The first rule to fire
        // ends the scan, and the rules after it do not count this call.
        if (Matches(rule, text, operation) && ++rule.seen == rule.occurrence) {
            *status = rule.status;
            return 1;
        }
    }
    return 0;
}

FAKESDK_API void FakeSdkInternalObject(const char* kind, int delta) {
    std::lock_guard<std::mutex> guard(R().mutex);
    R().live[kind] += delta;
}

FAKESDK_API void FakeSdkInternalSample(int pin, const FakeSample* sample, const unsigned char* bytes) {
    std::lock_guard<std::mutex> guard(R().mutex);
    if (pin == 0 || pin == 1) {
        R().samples[pin].push_back(*sample);
    }
    if (pin == FAKESDK_AUDIO_PIN && R().keep_audio_bytes && bytes != nullptr) {
        R().audio_bytes.insert(R().audio_bytes.end(), bytes, bytes + sample->size);
    }
}

// The wait releases the mutex while it sleeps, which lets other threads clear the hold or read
// held. With no hold set it returns at once, and held goes up and down under one lock, so nobody
// sees the change.
FAKESDK_API void FakeSdkInternalAwaitHold(void) {
    std::unique_lock<std::mutex> lock(R().mutex);
    ++R().held;
    R().hold_changed.wait(lock, [] { return !R().hold; });
    --R().held;
}

FAKESDK_API void FakeSdkInternalModuleLoaded(int loaded) {
    std::lock_guard<std::mutex> guard(R().mutex);
    R().module_loaded = loaded;
}

FAKESDK_API void FakeSdkInternalAccessPath(const char* block, int length, const char* directory) {
    std::lock_guard<std::mutex> guard(R().mutex);
    R().has_block = true;
    // The explicit length lets the block contain zero bytes. A later call replaces the earlier
    // block and directory.
    R().block.assign(block, static_cast<size_t>(length));
    R().block_directory = directory;
}

FAKESDK_API void FakeSdkInternalSetFireHook(FakeSdkFireHook hook) {
    // Taking fire_mutex first waits for a running hook to return, so once this function is done
    // the previous hook is no longer in use. FakeSdkFireEvent takes the two mutexes in the same
    // order, which avoids a deadlock.
    std::lock_guard<std::mutex> fire(R().fire_mutex);
    std::lock_guard<std::mutex> guard(R().mutex);
    R().fire_hook = hook;
}

FAKESDK_API void FakeSdkInternalSettings(FakeSdkSettings* out) {
    std::lock_guard<std::mutex> guard(R().mutex);
    *out = R().settings;
}

FAKESDK_API int FakeSdkInternalAudience(int index, char* out, int size) {
    std::lock_guard<std::mutex> guard(R().mutex);
    return CopyText(R().audiences, index, out, size);
}

FAKESDK_API int FakeSdkInternalStreamType(int index, char* out, int size) {
    std::lock_guard<std::mutex> guard(R().mutex);
    return CopyText(R().stream_types, index, out, size);
}

// Returns 0 and leaves value untouched when no default was set for this kind and name.
FAKESDK_API int FakeSdkInternalDefaultFlag(const char* kind, const char* name, int32_t* value) {
    std::lock_guard<std::mutex> guard(R().mutex);
    auto found = R().default_flags.find(Key(kind, name));
    if (found == R().default_flags.end()) {
        return 0;
    }
    *value = found->second;
    return 1;
}

FAKESDK_API int FakeSdkInternalDefaultString(const char* kind, const char* name, char* out, int size) {
    std::lock_guard<std::mutex> guard(R().mutex);
    auto found = R().default_strings.find(Key(kind, name));
    if (found == R().default_strings.end()) {
        return 0;
    }
    // Unlike CopyText this does not check the buffer: out must be valid and size at least 1. A
    // longer text is cut to size - 1 characters.
    std::strncpy(out, found->second.c_str(), static_cast<size_t>(size) - 1);
    out[size - 1] = '\0';
    return 1;
}
