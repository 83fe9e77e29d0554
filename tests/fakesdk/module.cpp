/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The recording test SDK module, real/tools/encsession.(so|dll): every
 * object and operation of producer_sdk.h, each call recorded in the record
 * library (fake_sdk_internal.h), any call failable on demand.
 *
 * Objects handed to a client are thin counted wrappers over shared inner
 * state, so the live-object counts show exactly what the client still holds:
 * the job keeps its input, profiles and audiences as inner state, not as
 * counted objects.
 *
 * Event threads hold counted references on the sinks they deliver to, never
 * on SDK objects; they are joined when a job's state ends and, at the
 * latest, when the module unloads, so that no thread runs module code after.
 *
 * Build variants (compile definitions): FAKESDK_VARIANT_NO_ACCESS_PATH (no
 * "SetDLLAccessPath"), FAKESDK_VARIANT_FAILING_ACCESS_PATH (it returns
 * FAKESDK_FAILING_ACCESS_PATH_STATUS), FAKESDK_VARIANT_NO_FACTORY (no
 * "HXTCreateJobFactory").
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_sdk_internal.h"
#include "producer_sdk.h"
#include "producer_vocabulary.h"
#include "ref_counted.h"

namespace {

using namespace producer;

// Implements the recording module: client calls pass through counted wrapper objects, get logged,
// may be failed on request, and then act on inner state held by shared_ptr. JobFactory makes the
// first objects, and the job, input, profile and audience getters make fresh wrappers over state
// that already exists, so a property set through one wrapper shows through another. Starting a job
// or encoding a final video sample collects referenced sinks and hands them to Deliver, which
// calls them from a separate thread. g_events ties the jobs, the event threads and the module's
// unload together. Where both locks are needed, g_events.mutex is taken before a job's own mutex.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf cuts the result at 511 characters plus the zero. Callers therefore format numbers
    // here and join property names and values of unknown length as std::string outside it.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// Lets a null argument be logged before the operation refuses it; building a std::string straight
// from a null pointer would be undefined.
std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }

// 17 significant digits tell any two doubles apart: a float 29.97 widened to double logs as
// 29.969999313354492, while 25.0 logs simply as 25.
std::string Number(double value) { return Format("%.17g", value); }

// Turns an interface id into the short name used in the log. An id outside the table is written
// out in braces, so a call with an unexpected id can still be recognised in the log.
std::string GuidName(const Guid* iid) {
    if (iid == nullptr) return "(null)";
    static const struct {
        const Guid* iid;
        const char* name;
    } kNames[] = {
        {&IBase::kIid, "Base"},
        {&IPropertyBag::kIid, "PropertyBag"},
        {&IEncodingJob::kIid, "EncodingJob"},
        {&IMediaInput::kIid, "MediaInput"},
        {&IInputPin::kIid, "InputPin"},
        {&IAudioPinFormat::kIid, "AudioPinFormat"},
        {&IVideoPinFormat::kIid, "VideoPinFormat"},
        {&IPrefilter::kIid, "Prefilter"},
        {&IOutputProfile::kIid, "OutputProfile"},
        {&IDestination::kIid, "Destination"},
        {&IMediaProfile::kIid, "MediaProfile"},
        {&IAudienceEnumerator::kIid, "AudienceEnumerator"},
        {&ISampleAllocator::kIid, "SampleAllocator"},
        {&ILogSystem::kIid, "LogSystem"},
        {&ILogWriter::kIid, "LogWriter"},
        {&IJobEventSink::kIid, "JobEventSink"},
    };
    for (const auto& entry : kNames) {
        // Compares the id values, not the pointers, because a client may pass its own copy of an
        // id.
        if (*entry.iid == *iid) return entry.name;
    }
    return Format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", iid->data1, iid->data2, iid->data3,
                  iid->data4[0], iid->data4[1], iid->data4[2], iid->data4[3], iid->data4[4], iid->data4[5],
                  iid->data4[6], iid->data4[7]);
}

// Records "kind.operation(args)"; true when a failure rule hit it.
bool Record(const std::string& kind, const char* operation, const std::string& args, int32_t* injected) {
    // Both forms go to the record library because a failure rule may name just the operation, such
    // as "PropertyBag.SetString", or give a prefix of the whole text including its arguments.
    const std::string name = kind + "." + operation;
    const std::string text = name + "(" + args + ")";
    return FakeSdkInternalCall(text.c_str(), name.c_str(), injected) != 0;
}

// Goes first in an operation, ahead of the argument checks. So a call with null arguments is
// logged too, an injected status wins over the operation's own error, and an injected failure
// leaves the object and the out references untouched. Work placed above the macro, such as finding
// a name for the log, still happens when the call is failed.
#define FAKE_CALL(operation, args)                            \
  do {                                                        \
    int32_t injected_ = 0;                                    \
    if (Record(this->kind_, operation, (args), &injected_)) { \
      return injected_;                                       \
    }                                                         \
  } while (0)

// The same for operations that return a count and have no status: the injected number becomes the
// count. Injecting 3 into GetAudienceCount reports three audiences, while GetAudience still checks
// its index against the real list.
#define FAKE_COUNT(operation)                             \
  do {                                                    \
    int32_t injected_ = 0;                                \
    if (Record(this->kind_, operation, "", &injected_)) { \
      return static_cast<Count>(injected_);               \
    }                                                     \
  } while (0)

// Takes a snapshot at the time of the call, so a setting changed by a test takes effect from the
// next operation that reads it.
FakeSdkSettings Settings() {
    FakeSdkSettings settings{};
    FakeSdkInternalSettings(&settings);
    return settings;
}

// Collects the texts of one of the record library's indexed sources. Both sources used here return
// the number of texts whatever index they are given, so index -1 asks for the count alone.
std::vector<std::string> Texts(int (*source)(int, char*, int)) {
    std::vector<std::string> texts;
    char text[256];
    const int count = source(-1, text, sizeof text);
    for (int i = 0; i < count; ++i) {
        // Cleared before each read so that an index that writes nothing gives an empty text and
        // not the one before it.
        text[0] = '\0';
        source(i, text, sizeof text);
        texts.emplace_back(text);
    }
    return texts;
}

// ---------------------------------------------------------------------------
// Event delivery.

struct JobState;

// Shared by all jobs of the module; the mutex guards both lists. The job pointers own nothing, and
// each is valid while the mutex is held because a JobState removes itself under that mutex before
// the rest of it is torn down.
struct EventThreads {
    std::mutex mutex;
    std::vector<std::thread> pending;
    std::vector<JobState*> live_jobs;
};
EventThreads g_events;

// Waits for the delayed deliveries of all jobs, not just those of the job that is ending. The
// caller must not hold g_events.mutex, which is taken here, nor be one of the pending threads,
// since a thread cannot join itself.
void JoinEventThreads() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(g_events.mutex);
        // The list is emptied under the lock but joined outside it: a sink called by one of these
        // threads may call back into the module and need the same mutex, and joining with it held
        // would then wait forever.
        threads.swap(g_events.pending);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Delivers `event` to `sinks` (each holding a reference for the thread, which
// it gives up) from a thread of its own: before returning when delay_ms is
// negative, else delay_ms later.
void Deliver(std::vector<IJobEventSink*> sinks, int32_t event, int delay_ms) {
    // The lambda has its own copy of the list, so the caller's vector may go away at once. The
    // references in it keep the sinks alive even if they are unsubscribed during the delay.
    std::thread thread([sinks, event, delay_ms] {
        if (delay_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        }
        for (IJobEventSink* sink : sinks) {
            int32_t ignored = 0;
            // Logged just before the sink is called, so the log shows the event ahead of whatever
            // the sink does in response. A failure rule that hits this text is ignored and the
            // event is still delivered.
            Record("EventSink", "OnEvent", Format("%d", event), &ignored);
            sink->OnEvent(event, 0, 0, 0);
            sink->Release();
        }
    });
    if (delay_ms < 0) {
        // The caller is blocked here while OnEvent runs on the other thread. Callers must
        // therefore hold no lock that a sink could need when it calls back into the SDK.
        thread.join();
    } else {
        std::lock_guard<std::mutex> guard(g_events.mutex);
        // A delay of 0 also ends up here: the thread delivers without sleeping, but the caller
        // does not wait for it. The thread has to be kept, as destroying a std::thread that is
        // still joinable ends the process.
        g_events.pending.push_back(std::move(thread));
    }
}

// ---------------------------------------------------------------------------
// Inner state.

struct Value {
    enum Type { kFlag, kDouble, kString } type = kFlag;
    int32_t flag = 0;
    double number = 0.0;
    std::string text;
};

// A named set of properties shared by the wrappers of one object. The mutex guards the map. It is
// not recursive, so code that holds it must use TextOfLocked and not TextOf or SetText.
struct Props {
    std::mutex mutex;
    std::map<std::string, Value> values;

    // Gives an independent set with the values of this moment. Only the source needs locking, as
    // nobody else knows the copy yet.
    std::shared_ptr<Props> Copy() {
        auto copy = std::make_shared<Props>();
        std::lock_guard<std::mutex> guard(mutex);
        copy->values = values;
        return copy;
    }
    void SetText(const std::string& name, const std::string& text) {
        std::lock_guard<std::mutex> guard(mutex);
        Value& value = values[name];
        value.type = Value::kString;
        value.text = text;
    }
    // Reads what is really stored, without the defaults that GetString falls back on, and adds
    // nothing to the call log. The module uses it to name objects in log texts.
    std::string TextOf(const std::string& name) {
        std::lock_guard<std::mutex> guard(mutex);
        return TextOfLocked(name);
    }
    // The caller holds the mutex. A missing property and one of another type both give an empty
    // text.
    std::string TextOfLocked(const std::string& name) const {
        auto found = values.find(name);
        return found != values.end() && found->second.type == Value::kString ? found->second.text : "";
    }
};

// The one fact a pin needs is which kind it is. It is fixed at construction, so the pin wrappers
// read it without a lock.
struct PinState {
    explicit PinState(bool is_video) : video(is_video) {}
    const bool video;
};

// What an input is apart from its wrappers. The job keeps this state, so the client may release
// its MediaInput after SetInput and get an equal one back from GetInput.
struct InputState {
    // Has no default, unlike the other states: Build must set it before an Input is made. With
    // null here the Bag would make a set of its own, and a second wrapper over this state would
    // not share it.
    std::shared_ptr<Props> props;
    std::mutex mutex;
    std::vector<std::string> prefilters;
    std::shared_ptr<PinState> audio = std::make_shared<PinState>(false);
    std::shared_ptr<PinState> video = std::make_shared<PinState>(true);
    // Atomic because the property getters read these flags without taking the mutex.
    std::atomic<bool> audio_fetched{false};
    std::atomic<bool> video_fetched{false};
};

// Has no mutex for the list of streams: Load fills it before any client can reach the audience,
// and no later operation adds or removes a stream. The property sets in it have their own locks.
struct AudienceState {
    std::shared_ptr<Props> props = std::make_shared<Props>();
    std::vector<std::shared_ptr<Props>> streams;
};

struct MediaProfileState {
    std::shared_ptr<Props> props = std::make_shared<Props>();
    std::mutex mutex;
    std::vector<std::shared_ptr<AudienceState>> audiences;
};

struct OutputProfileState {
    std::shared_ptr<Props> props = std::make_shared<Props>();
    std::mutex mutex;
    std::vector<std::shared_ptr<Props>> destinations;
    // Null until SetMediaProfile is called; GetMediaProfile fails until then.
    std::shared_ptr<MediaProfileState> media;
};

// Lives as long as the last of the job's wrappers or event sources, not just the Job object. The
// mutex guards the members below it, and each entry in the sink list owns one reference.
struct JobState {
    std::shared_ptr<Props> props = std::make_shared<Props>();
    std::mutex mutex;
    std::shared_ptr<InputState> input;
    std::vector<std::shared_ptr<OutputProfileState>> profiles;
    std::vector<IJobEventSink*> sinks;
    bool started = false;

    JobState() {
        std::lock_guard<std::mutex> guard(g_events.mutex);
        g_events.live_jobs.push_back(this);
    }
    ~JobState() {
        {
            // Leaves the list of live jobs first. SinksOfLiveJobs holds this mutex for its whole
            // walk, so it either finishes with this job before the destructor goes on or no longer
            // finds it.
            std::lock_guard<std::mutex> guard(g_events.mutex);
            auto& jobs = g_events.live_jobs;
            for (auto it = jobs.begin(); it != jobs.end(); ++it) {
                if (*it == this) {
                    jobs.erase(it);
                    break;
                }
            }
        }
        // Must stay outside the block above, because it takes g_events.mutex itself.
        JoinEventThreads();
        // No job lock is needed: the last shared_ptr is gone, so no wrapper can change the list
        // any more.
        for (IJobEventSink* sink : sinks) {
            sink->Release();
        }
    }
    // The subscribed sinks, each with a reference of the caller's.
    std::vector<IJobEventSink*> Sinks(bool only_if_started) {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<IJobEventSink*> result;
        if (only_if_started && !started) return result;
        for (IJobEventSink* sink : sinks) {
            // The reference is taken while the lock is held. Otherwise an Unsubscribe on another
            // thread could give up the last one between copying the pointer and using it.
            sink->AddRef();
            result.push_back(sink);
        }
        return result;
    }
};

// The sinks of every live job (started ones only, if asked), with references.
std::vector<IJobEventSink*> SinksOfLiveJobs(bool only_started) {
    std::vector<IJobEventSink*> sinks;
    std::lock_guard<std::mutex> guard(g_events.mutex);
    for (JobState* job : g_events.live_jobs) {
        std::vector<IJobEventSink*> more = job->Sinks(only_started);
        sinks.insert(sinks.end(), more.begin(), more.end());
    }
    return sinks;
}

// Called by the record library for FakeSdkFireEvent. Jobs that were not started are reached as
// well, and a sink subscribed twice counts as two.
int FireHook(int32_t event) {
    std::vector<IJobEventSink*> sinks = SinksOfLiveJobs(false);
    // Counted before the move, which leaves the vector without its sinks.
    const int count = static_cast<int>(sinks.size());
    Deliver(std::move(sinks), event, -1);
    return count;
}

// ---------------------------------------------------------------------------
// Counted objects.

// What every object of ours offers besides its interface, found by cross-cast.
class Tracked {
public:
    // The body uses the member, not the parameter, whose text has been moved away by then.
    explicit Tracked(std::string kind) : kind_(std::move(kind)) { FakeSdkInternalObject(kind_.c_str(), +1); }
    virtual ~Tracked() { FakeSdkInternalObject(kind_.c_str(), -1); }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    const std::string& Kind() const { return kind_; }
    virtual std::shared_ptr<Props> PropsOf() { return nullptr; }

protected:
    std::string kind_;
};

// Gives the module's own object behind an interface pointer, or null for a null pointer, a
// client's own implementation, or an object of another class. The operations that take objects use
// it to reach the inner state.
template <typename T>
T* Ours(IBase* object) {
    return object != nullptr ? dynamic_cast<T*>(object) : nullptr;
}

// Names an argument in the log: "none" for null, "foreign" for an object that the module did not
// make, else its kind.
std::string KindOf(IBase* object) {
    if (object == nullptr) return "none";
    Tracked* tracked = dynamic_cast<Tracked*>(object);
    return tracked != nullptr ? tracked->Kind() : "foreign";
}

// Base of the counted objects: logs the three basic operations and leaves the counting to
// RefCounted. A call made through this class is logged before it acts.
template <typename I>
class Object : public RefCounted<I>, public Tracked {
public:
    explicit Object(std::string kind) : Tracked(std::move(kind)) {}

    Status VT_STDCALL QueryInterface(const Guid* iid, void** out) override {
        FAKE_CALL("QueryInterface", GuidName(iid));
        if (out == nullptr) return kNullPointer;
        if (iid == nullptr) return kFail;
        return RefCounted<I>::QueryInterface(iid, out);
    }
    std::uint32_t VT_STDCALL AddRef() override {
        // An injected status has no meaning for a reference count, so a rule that hits AddRef or
        // Release is ignored.
        int32_t ignored = 0;
        Record(kind_, "AddRef", "", &ignored);
        return RefCounted<I>::AddRef();
    }
    std::uint32_t VT_STDCALL Release() override {
        int32_t ignored = 0;
        // Has to be recorded before the base is called: that call may destroy the object, and
        // kind_ with it.
        Record(kind_, "Release", "", &ignored);
        return RefCounted<I>::Release();
    }
};

// Adds the property operations to an object. Several bags may stand on the same Props, and a value
// set through one is then seen by all of them. Without a given set it makes an empty one of its
// own.
template <typename I>
class Bag : public Object<I> {
public:
    Bag(std::string kind, std::shared_ptr<Props> props)
        : Object<I>(std::move(kind)), props_(props ? std::move(props) : std::make_shared<Props>()) {}

    std::shared_ptr<Props> PropsOf() override { return props_; }

    // Looks for a value in three places: what was set on the object, then the test's default for
    // this kind, then the class's built-in value. A property that is set with another type fails
    // at once and hides the defaults.
    Status VT_STDCALL GetFlag(const char* name, std::int32_t* value) override {
        FAKE_CALL("GetFlag", Text(name));
        if (name == nullptr || value == nullptr) return kNullPointer;
        {
            // Held for the lookup alone. The built-in lookup below must run without it, because
            // StreamSettings takes the same mutex there and would block on itself.
            std::lock_guard<std::mutex> guard(props_->mutex);
            auto found = props_->values.find(name);
            if (found != props_->values.end()) {
                if (found->second.type != Value::kFlag) return kFail;
                *value = found->second.flag;
                return kOk;
            }
        }
        if (FakeSdkInternalDefaultFlag(this->kind_.c_str(), name, value) != 0) return kOk;
        return BuiltInFlag(name, value) ? kOk : kFail;
    }
    Status VT_STDCALL SetFlag(const char* name, std::int32_t value) override {
        FAKE_CALL("SetFlag", Text(name) + Format(",%d", value));
        if (name == nullptr) return kNullPointer;
        std::lock_guard<std::mutex> guard(props_->mutex);
        Value& slot = props_->values[name];
        slot.type = Value::kFlag;
        slot.flag = value;
        return kOk;
    }
    Status VT_STDCALL SetDouble(const char* name, double value) override {
        FAKE_CALL("SetDouble", Text(name) + "," + Number(value));
        if (name == nullptr) return kNullPointer;
        std::lock_guard<std::mutex> guard(props_->mutex);
        Value& slot = props_->values[name];
        slot.type = Value::kDouble;
        slot.number = value;
        return kOk;
    }
    // The text stays the object's: a default is kept as the property.
    Status VT_STDCALL GetString(const char* name, const char** value) override {
        FAKE_CALL("GetString", Text(name));
        if (name == nullptr || value == nullptr) return kNullPointer;
        // Held through the whole call, built-in lookup included, unlike in GetFlag. An override of
        // BuiltInString must therefore not lock this property set.
        std::lock_guard<std::mutex> guard(props_->mutex);
        auto found = props_->values.find(name);
        if (found == props_->values.end()) {
            // Room for the 4095 bytes that a default string may have, plus the zero.
            char text[4096];
            std::string fallback;
            if (FakeSdkInternalDefaultString(this->kind_.c_str(), name, text, sizeof text) != 0) {
                fallback = text;
            } else if (!BuiltInString(name, &fallback)) {
                return kFail;
            }
            // Storing the fallback gives the returned pointer something lasting to point to. It
            // also fixes the value: a default changed by the test afterwards no longer shows on
            // this property set.
            Value& slot = props_->values[name];
            slot.type = Value::kString;
            slot.text = fallback;
            found = props_->values.find(name);
        }
        if (found->second.type != Value::kString) return kFail;
        *value = found->second.text.c_str();
        return kOk;
    }
    Status VT_STDCALL SetString(const char* name, const char* value) override {
        FAKE_CALL("SetString", Text(name) + "," + Text(value));
        if (name == nullptr || value == nullptr) return kNullPointer;
        props_->SetText(name, value);
        return kOk;
    }
    Status VT_STDCALL GetPropertyObject(const char* name, IBase** value) override {
        FAKE_CALL("GetPropertyObject", Text(name));
        if (name == nullptr || value == nullptr) return kNullPointer;
        return ObjectNamed(name, value);
    }

protected:
    // The hooks of the derived classes for names that were not set. The base versions know no
    // names, so a plain PropertyBag fails for each name that has neither a value nor a default
    // from the test.
    virtual bool BuiltInFlag(const char*, std::int32_t*) { return false; }
    virtual bool BuiltInString(const char*, std::string*) { return false; }
    virtual Status ObjectNamed(const char*, IBase**) { return kFail; }

    std::shared_ptr<Props> props_;
};

// ---------------------------------------------------------------------------
// The objects.

class Sample final : public Object<IMediaSample> {
public:
    // One byte more than asked for, so that a sample of size 0 still has a real buffer to return.
    // The extra byte is not part of size_ and enters neither the checksum nor the recorded bytes.
    explicit Sample(std::uint32_t size) : Object("MediaSample"), size_(size), bytes_(size + 1u) {}
    unsigned char* VT_STDCALL GetBuffer() override {
        int32_t ignored = 0;
        Record(kind_, "GetBuffer", "", &ignored);
        return bytes_.data();
    }
    Status VT_STDCALL SetFlags(std::uint32_t flags) override {
        FAKE_CALL("SetFlags", Format("%u", flags));
        flags_ = flags;
        return kOk;
    }
    Status VT_STDCALL SetTime(std::int64_t start_ms, std::int64_t end_ms) override {
        FAKE_CALL("SetTime", Format("%lld,%lld", static_cast<long long>(start_ms), static_cast<long long>(end_ms)));
        start_ = start_ms;
        end_ = end_ms;
        return kOk;
    }
    const unsigned char* Bytes() const { return bytes_.data(); }
    FakeSample Describe() const {
        // FNV-1a, with the xor before the multiplication, wrapping at 32 bits. An empty sample
        // keeps the start value 2166136261, and the single byte 0x61 gives 0xE40C292C.
        std::uint32_t hash = 2166136261u;
        for (std::uint32_t i = 0; i < size_; ++i) {
            hash = (hash ^ bytes_[i]) * 16777619u;
        }
        return FakeSample{size_, start_, end_, flags_, hash};
    }

private:
    const std::uint32_t size_;
    std::vector<unsigned char> bytes_;
    std::uint32_t flags_ = 0;
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
};

class Allocator final : public Object<ISampleAllocator> {
public:
    Allocator() : Object("SampleAllocator") {}
    Status VT_STDCALL GetSample(std::uint32_t size, IMediaSample** sample) override {
        FAKE_CALL("GetSample", Format("%u", size));
        if (sample == nullptr) return kNullPointer;
        *sample = new Sample(size);
        return kOk;
    }
};

class Pin final : public Object<IInputPin> {
public:
    explicit Pin(std::shared_ptr<PinState> state)
        : Object(state->video ? "VideoPin" : "AudioPin"), state_(std::move(state)) {}
    Status VT_STDCALL EncodeSample(IMediaSample* sample) override {
        // Waits before the sample is looked at, so a held call leaves no trace in the log, and
        // bytes or times changed during the hold are the ones recorded.
        FakeSdkInternalAwaitHold();
        Sample* ours = Ours<Sample>(sample);
        // A null or foreign sample is described with zeros, so it logs as
        // "bytes=0,start=0,end=0,flags=0" before it is refused below.
        const FakeSample seen = ours != nullptr ? ours->Describe() : FakeSample{};
        FAKE_CALL("EncodeSample",
                  Format("bytes=%u,start=%lld,end=%lld,flags=%u", seen.size, static_cast<long long>(seen.start_ms),
                         static_cast<long long>(seen.end_ms), seen.flags));
        if (ours == nullptr) return kNullPointer;
        // Read once after the hold, so the delay and the event choice of one call come from the
        // same settings.
        const FakeSdkSettings settings = Settings();
        if (settings.encode_delay_ms > 0) {
            // The call is already in the log while it sleeps here, but its sample is not yet
            // counted. A test that needs the data must wait for the sample and not for the log
            // text.
            std::this_thread::sleep_for(std::chrono::milliseconds(settings.encode_delay_ms));
        }
        // Recorded before the finish event goes out, so a client told of the end finds the last
        // sample counted.
        FakeSdkInternalSample(state_->video ? FAKESDK_VIDEO_PIN : FAKESDK_AUDIO_PIN, &seen, ours->Bytes());
        if (state_->video && (seen.flags & kSampleEndOfStream) != 0 && settings.auto_finished != 0) {
            // A pin has no link to its job, so the event goes to the sinks of each started job:
            // with two jobs started, the last video sample of one finishes both. An end-of-stream
            // sample on the audio pin sends nothing.
            Deliver(SinksOfLiveJobs(true), kEventEncodingFinished, settings.finished_delay_ms);
        }
        return kOk;
    }
    Status VT_STDCALL SetOption(std::int32_t option) override {
        FAKE_CALL("SetOption", Format("%d", option));
        return kOk;
    }

private:
    std::shared_ptr<PinState> state_;
};

// The audio and video formats accept whatever they are given and keep nothing; a test checks the
// values in the call log.
class AudioFormat final : public Object<IAudioPinFormat> {
public:
    AudioFormat() : Object("AudioPinFormat") {}
    Status VT_STDCALL SetRate(std::int32_t hertz) override {
        FAKE_CALL("SetRate", Format("%d", hertz));
        return kOk;
    }
    Status VT_STDCALL SetType(std::int32_t type) override {
        FAKE_CALL("SetType", Format("%d", type));
        return kOk;
    }
    Status VT_STDCALL SetChannels(std::int32_t code) override {
        FAKE_CALL("SetChannels", Format("%d", code));
        return kOk;
    }
};

class VideoFormat final : public Object<IVideoPinFormat> {
public:
    VideoFormat() : Object("VideoPinFormat") {}
    Status VT_STDCALL SetSize(std::int32_t width, std::int32_t height) override {
        FAKE_CALL("SetSize", Format("%d,%d", width, height));
        return kOk;
    }
    Status VT_STDCALL SetType(std::int32_t type) override {
        FAKE_CALL("SetType", Format("%d", type));
        return kOk;
    }
    Status VT_STDCALL SetRate(double frames_per_second) override {
        FAKE_CALL("SetRate", Number(frames_per_second));
        return kOk;
    }
};

// What GetPropertyObject gives for a pin: its InputPin and its format by QueryInterface.
class PinObject final : public Object<IBase> {
public:
    explicit PinObject(std::shared_ptr<PinState> state)
        : Object(state->video ? "VideoPinObject" : "AudioPinObject"), state_(std::move(state)) {}

protected:
    // Makes a new wrapper per request, with its own count that the client must bring to 0. A
    // format of the wrong medium is refused, so an audio pin object gives no VideoPinFormat. The
    // casts matter because the result travels as void* and must hold the address of exactly the
    // interface asked for.
    Status QueryOther(const Guid& iid, void** out) override {
        if (iid == IInputPin::kIid) {
            *out = static_cast<IInputPin*>(new Pin(state_));
            return kOk;
        }
        if (!state_->video && iid == IAudioPinFormat::kIid) {
            *out = static_cast<IAudioPinFormat*>(new AudioFormat);
            return kOk;
        }
        if (state_->video && iid == IVideoPinFormat::kIid) {
            *out = static_cast<IVideoPinFormat*>(new VideoFormat);
            return kOk;
        }
        return kNoInterface;
    }

private:
    std::shared_ptr<PinState> state_;
};

class Prefilter final : public Bag<IPrefilter> {
public:
    explicit Prefilter(std::shared_ptr<Props> props) : Bag("Prefilter", std::move(props)) {}
};

class Input final : public Bag<IMediaInput> {
public:
    explicit Input(std::shared_ptr<InputState> state) : Bag("MediaInput", state->props), state_(std::move(state)) {}
    Status VT_STDCALL AddPrefilter(IPrefilter* prefilter) override {
        Prefilter* ours = Ours<Prefilter>(prefilter);
        // For a prefilter of ours this is its "pluginName" as set, or an empty text without one.
        // It is a copy, so renaming the prefilter later does not change the input.
        const std::string name = ours != nullptr ? ours->PropsOf()->TextOf(property::kPluginName) : KindOf(prefilter);
        FAKE_CALL("AddPrefilter", name);
        if (ours == nullptr) return kNullPointer;
        std::lock_guard<std::mutex> guard(state_->mutex);
        state_->prefilters.push_back(name);
        return kOk;
    }
    const std::shared_ptr<InputState>& State() const { return state_; }

protected:
    // Reached when neither the client nor the test gave a value. The fetched flags are in the
    // shared state, so a wrapper from GetInput reports pins that were fetched through another
    // wrapper.
    bool BuiltInFlag(const char* name, std::int32_t* value) override {
        if (std::strcmp(name, property::kHasAudio) == 0) {
            *value = state_->audio_fetched ? 1 : 0;
            return true;
        }
        if (std::strcmp(name, property::kHasVideo) == 0) {
            *value = state_->video_fetched ? 1 : 0;
            return true;
        }
        return false;
    }
    bool BuiltInString(const char* name, std::string* value) override {
        if (std::strcmp(name, property::kPluginName) != 0) return false;
        *value = kMediaSinkInput.name;
        return true;
    }
    // The two known names give a new pin object per call over the same PinState. Fetching is what
    // turns "hasAudio" or "hasVideo" to 1, even if the pin object is released straight away.
    Status ObjectNamed(const char* name, IBase** value) override {
        if (std::strcmp(name, property::kAudioInputPin) == 0) {
            state_->audio_fetched = true;
            *value = new PinObject(state_->audio);
            return kOk;
        }
        if (std::strcmp(name, property::kVideoInputPin) == 0) {
            state_->video_fetched = true;
            *value = new PinObject(state_->video);
            return kOk;
        }
        return kFail;
    }

private:
    std::shared_ptr<InputState> state_;
};

class Destination final : public Object<IDestination> {
public:
    // Not a Bag: its properties come from Build, and it offers the client no calls to read or
    // change them. AddDestination takes the file name from them.
    explicit Destination(std::shared_ptr<Props> props) : Object("Destination"), props_(std::move(props)) {}
    std::shared_ptr<Props> PropsOf() override { return props_; }

private:
    std::shared_ptr<Props> props_;
};

class StreamSettings final : public Bag<IStreamSettings> {
public:
    explicit StreamSettings(std::shared_ptr<Props> props) : Bag("StreamSettings", std::move(props)) {}

protected:
    // The coded-size rule (FakeSdkSetCodedSizeMultiple) of a video stream.
    bool BuiltInFlag(const char* name, std::int32_t* value) override {
        // Two names are answered, width and height, each worked out from the asked and maximum
        // value of its own side. A coded size set on the stream itself is found by GetFlag earlier
        // and wins.
        const bool width = std::strcmp(name, property::kCodedFrameWidth) == 0;
        if (!width && std::strcmp(name, property::kCodedFrameHeight) != 0) return false;
        FakeSdkSettings settings;
        FakeSdkInternalSettings(&settings);
        const int multiple = settings.coded_size_multiple;
        // GetFlag has released this mutex before calling here. It covers the helper below and
        // TextOfLocked, which both read the map without locking.
        std::lock_guard<std::mutex> guard(props_->mutex);
        auto flag = [this](const char* key, std::int32_t* out) {
            auto found = props_->values.find(key);
            if (found == props_->values.end() || found->second.type != Value::kFlag) return false;
            *out = found->second.flag;
            return true;
        };
        std::int32_t asked = 0;
        // No answer without a rule, for a stream that is not video, or before the client has asked
        // for a size; GetFlag then fails.
        if (multiple <= 0 || props_->TextOfLocked(property::kPluginType) != kVideoStreamType ||
            !flag(width ? property::kAskedFrameWidth : property::kAskedFrameHeight, &asked)) {
            return false;
        }
        std::int32_t cap = 0;
        // The cap comes before the rounding, so that the result stays a multiple. With multiple
        // 16, asked 700 and cap 650 give 650 / 16 * 16 = 640; rounding first would give 688 and
        // then 650. A side of 10 rounds to 0 and is raised to 16.
        if (flag(width ? property::kMaxFrameWidth : property::kMaxFrameHeight, &cap) && cap > 0 && asked > cap) {
            asked = cap;
        }
        *value = std::max(asked / multiple * multiple, multiple);
        return true;
    }
};

class Audience final : public Bag<IAudience> {
public:
    explicit Audience(std::shared_ptr<AudienceState> state) : Bag("Audience", state->props), state_(std::move(state)) {}
    Status VT_STDCALL GetStream(Count index, IStreamSettings** stream) override {
        FAKE_CALL("GetStream", Format("%u", index));
        if (stream == nullptr) return kNullPointer;
        // Read without a lock, as the list of streams is complete before the audience is handed
        // out.
        if (index >= state_->streams.size()) return kFail;
        *stream = new StreamSettings(state_->streams[index]);
        return kOk;
    }
    Count VT_STDCALL GetStreamCount() override {
        FAKE_COUNT("GetStreamCount");
        return static_cast<Count>(state_->streams.size());
    }
    const std::shared_ptr<AudienceState>& State() const { return state_; }

private:
    std::shared_ptr<AudienceState> state_;
};

class MediaProfile final : public Bag<IMediaProfile> {
public:
    explicit MediaProfile(std::shared_ptr<MediaProfileState> state)
        : Bag("MediaProfile", state->props), state_(std::move(state)) {}
    Status VT_STDCALL AddAudience(IAudience* audience) override {
        Audience* ours = Ours<Audience>(audience);
        FAKE_CALL("AddAudience", ours != nullptr ? ours->PropsOf()->TextOf("name") : KindOf(audience));
        if (ours == nullptr) return kNullPointer;
        std::lock_guard<std::mutex> guard(state_->mutex);
        // Keeps the inner state, not the wrapper: the client may release its Audience, and a later
        // property change through either side is seen by both. An audience added twice is listed
        // twice.
        state_->audiences.push_back(ours->State());
        return kOk;
    }
    Status VT_STDCALL GetAudience(Count index, IAudience** audience) override {
        FAKE_CALL("GetAudience", Format("%u", index));
        if (audience == nullptr) return kNullPointer;
        std::lock_guard<std::mutex> guard(state_->mutex);
        if (index >= state_->audiences.size()) return kFail;
        *audience = new Audience(state_->audiences[index]);
        return kOk;
    }
    Count VT_STDCALL GetAudienceCount() override {
        FAKE_COUNT("GetAudienceCount");
        std::lock_guard<std::mutex> guard(state_->mutex);
        return static_cast<Count>(state_->audiences.size());
    }
    const std::shared_ptr<MediaProfileState>& State() const { return state_; }

protected:
    // Runs with the property mutex held by GetString, so it must go by the name alone and not read
    // the set.
    bool BuiltInString(const char* name, std::string* value) override {
        if (std::strcmp(name, property::kVideoMode) == 0) {
            *value = video_mode::kNormal;
            return true;
        }
        if (std::strcmp(name, property::kAudioMode) == 0) {
            *value = audio_mode::kVoice;
            return true;
        }
        return false;
    }

private:
    std::shared_ptr<MediaProfileState> state_;
};

class OutputProfile final : public Bag<IOutputProfile> {
public:
    explicit OutputProfile(std::shared_ptr<OutputProfileState> state)
        : Bag("OutputProfile", state->props), state_(std::move(state)) {}
    Status VT_STDCALL AddDestination(IDestination* destination) override {
        Destination* ours = Ours<Destination>(destination);
        FAKE_CALL("AddDestination",
                  ours != nullptr ? ours->PropsOf()->TextOf(property::kFilename) : KindOf(destination));
        if (ours == nullptr) return kNullPointer;
        std::lock_guard<std::mutex> guard(state_->mutex);
        // The property set is shared, and the client's Destination object can be released
        // afterwards.
        state_->destinations.push_back(ours->PropsOf());
        return kOk;
    }
    Status VT_STDCALL GetMediaProfile(IMediaProfile** profile) override {
        FAKE_CALL("GetMediaProfile", "");
        if (profile == nullptr) return kNullPointer;
        std::lock_guard<std::mutex> guard(state_->mutex);
        if (!state_->media) return kFail;
        *profile = new MediaProfile(state_->media);
        return kOk;
    }
    Status VT_STDCALL SetMediaProfile(IMediaProfile* profile) override {
        MediaProfile* ours = Ours<MediaProfile>(profile);
        FAKE_CALL("SetMediaProfile", KindOf(profile));
        if (ours == nullptr) return kNullPointer;
        std::lock_guard<std::mutex> guard(state_->mutex);
        // Replaces an earlier media profile. Wrappers over the old one keep working, but are no
        // longer connected to this output profile.
        state_->media = ours->State();
        return kOk;
    }
    const std::shared_ptr<OutputProfileState>& State() const { return state_; }

private:
    std::shared_ptr<OutputProfileState> state_;
};

// Holds the job's state, so the sinks stay subscribed and the job stays alive for events until the
// client has released this object as well as the job.
class EventSource final : public Object<IJobEventSource> {
public:
    explicit EventSource(std::shared_ptr<JobState> job) : Object("JobEventSource"), job_(std::move(job)) {}
    Status VT_STDCALL Subscribe(IJobEventSink* sink) override {
        FAKE_CALL("Subscribe", sink != nullptr ? "EventSink" : "(null)");
        if (sink == nullptr) return kNullPointer;
        // The reference that the list owns, given up by Unsubscribe or by the end of the job.
        // Subscribing a sink twice adds two entries and brings it each event twice.
        sink->AddRef();
        std::lock_guard<std::mutex> guard(job_->mutex);
        job_->sinks.push_back(sink);
        return kOk;
    }
    Status VT_STDCALL Unsubscribe(IJobEventSink* sink) override {
        FAKE_CALL("Unsubscribe", sink != nullptr ? "EventSink" : "(null)");
        IJobEventSink* found = nullptr;
        {
            std::lock_guard<std::mutex> guard(job_->mutex);
            for (auto it = job_->sinks.begin(); it != job_->sinks.end(); ++it) {
                if (*it == sink) {
                    // Takes out the first match alone, so a sink subscribed twice needs two calls.
                    // Null matches nothing, as Subscribe refuses it, and gives kFail.
                    found = *it;
                    job_->sinks.erase(it);
                    break;
                }
            }
        }
        if (found == nullptr) return kFail;
        // Released after the lock is dropped: this may destroy the sink and run the client's code,
        // which may call back into the job.
        found->Release();
        return kOk;
    }

private:
    std::shared_ptr<JobState> job_;
};

class Job final : public Bag<IEncodingJob> {
public:
    // Goes through the private constructor so that the Bag and state_ are built from one and the
    // same JobState.
    Job() : Job(std::make_shared<JobState>()) {}
    Status VT_STDCALL Start(std::int32_t reserved) override {
        FAKE_CALL("Start", Format("%d", reserved));
        {
            std::lock_guard<std::mutex> guard(state_->mutex);
            // Set before the event goes out, so a sink that sends the final video sample from its
            // callback already finds the job started. Nothing sets it back.
            state_->started = true;
        }
        const FakeSdkSettings settings = Settings();
        if (settings.auto_started != 0) {
            // Reaches the sinks of this job alone, unlike the finish event. The job's mutex must
            // be free here: with the default delay of -1 the call waits for OnEvent, and a sink
            // that calls GetInput or Unsubscribe needs that mutex.
            Deliver(state_->Sinks(false), kEventEncodingStarted, settings.started_delay_ms);
        }
        return kOk;
    }
    Status VT_STDCALL GetInput(IMediaInput** input) override {
        FAKE_CALL("GetInput", "");
        if (input == nullptr) return kNullPointer;
        std::lock_guard<std::mutex> guard(state_->mutex);
        // Fails until SetInput has been called. After that each call gives another wrapper over
        // the same input, which the client has to release separately.
        if (!state_->input) return kFail;
        *input = new Input(state_->input);
        return kOk;
    }
    Status VT_STDCALL SetInput(IMediaInput* input) override {
        Input* ours = Ours<Input>(input);
        FAKE_CALL("SetInput", KindOf(input));
        if (ours == nullptr) return kNullPointer;
        std::lock_guard<std::mutex> guard(state_->mutex);
        // A second SetInput replaces the first input, whereas AddOutputProfile adds to a list.
        state_->input = ours->State();
        return kOk;
    }
    Status VT_STDCALL AddOutputProfile(IOutputProfile* profile) override {
        OutputProfile* ours = Ours<OutputProfile>(profile);
        FAKE_CALL("AddOutputProfile", KindOf(profile));
        if (ours == nullptr) return kNullPointer;
        std::lock_guard<std::mutex> guard(state_->mutex);
        state_->profiles.push_back(ours->State());
        return kOk;
    }
    Status VT_STDCALL GetOutputProfile(Count index, IOutputProfile** profile) override {
        FAKE_CALL("GetOutputProfile", Format("%u", index));
        if (profile == nullptr) return kNullPointer;
        std::lock_guard<std::mutex> guard(state_->mutex);
        if (index >= state_->profiles.size()) return kFail;
        *profile = new OutputProfile(state_->profiles[index]);
        return kOk;
    }
    Status VT_STDCALL Commit(IBase** result) override {
        // Committing checks and changes nothing in the job. It returns a bare counted object, so a
        // test can see whether the client releases the result.
        FAKE_CALL("Commit", "");
        if (result == nullptr) return kNullPointer;
        *result = new Object<IBase>("CommitResult");
        return kOk;
    }
    Status VT_STDCALL GetEventSource(IJobEventSource** source) override {
        FAKE_CALL("GetEventSource", "");
        if (source == nullptr) return kNullPointer;
        *source = new EventSource(state_);
        return kOk;
    }

private:
    explicit Job(std::shared_ptr<JobState> state) : Bag("EncodingJob", state->props), state_(std::move(state)) {}
    std::shared_ptr<JobState> state_;
};

class Enumerator final : public Object<IAudienceEnumerator> {
public:
    Enumerator() : Object("AudienceEnumerator") {}
    // Builds the audiences apart and puts them in place at the end, so a failed load leaves the
    // earlier list as it was. A repeated load makes new state, and audiences handed out before
    // keep theirs.
    Status VT_STDCALL Load(const char* name) override {
        FAKE_CALL("Load", Text(name));
        if (name == nullptr) return kNullPointer;
        if (std::strcmp(name, kAudienceDefinitions) != 0) return kFail;
        const std::vector<std::string> names = Texts(&FakeSdkInternalAudience);
        const std::vector<std::string> types = Texts(&FakeSdkInternalStreamType);
        std::vector<std::shared_ptr<AudienceState>> loaded;
        for (const std::string& audience_name : names) {
            auto audience = std::make_shared<AudienceState>();
            audience->props->SetText(property::kName, audience_name);
            // Each audience gets a property set of its own per stream type, so the default 16
            // audiences with 2 types make 32 sets, and a change to one stream does not reach the
            // others.
            for (const std::string& type : types) {
                auto stream = std::make_shared<Props>();
                stream->SetText(property::kPluginType, type);
                audience->streams.push_back(stream);
            }
            loaded.push_back(audience);
        }
        FakeStreamProperty stated;
        // One call both fills `stated` and returns the count, so the loop ends at the first index
        // past the last property. Entries are applied in order: a later one for the same name
        // replaces an earlier one, and even "pluginType" can be replaced.
        for (int i = 0; i < FakeSdkInternalStreamProperty(i, &stated); ++i) {
            // A property for an audience or stream that the current definitions do not have is
            // skipped, and the load still succeeds.
            if (stated.audience < 0 || static_cast<size_t>(stated.audience) >= loaded.size()) continue;
            const auto& streams = loaded[static_cast<size_t>(stated.audience)]->streams;
            if (stated.stream < 0 || static_cast<size_t>(stated.stream) >= streams.size()) continue;
            Props& stream = *streams[static_cast<size_t>(stated.stream)];
            if (stated.is_string != 0) {
                // SetText locks the set itself, so the lock is taken by hand in the flag branch
                // alone.
                stream.SetText(stated.name, stated.text);
            } else {
                std::lock_guard<std::mutex> guard(stream.mutex);
                Value& slot = stream.values[stated.name];
                slot.type = Value::kFlag;
                slot.flag = stated.flag;
            }
        }
        std::lock_guard<std::mutex> guard(mutex_);
        // From here on clients on other threads can reach the audiences, so their streams must be
        // complete by now.
        audiences_ = std::move(loaded);
        return kOk;
    }
    Status VT_STDCALL GetAudience(Count index, IAudience** audience, std::int32_t reserved) override {
        FAKE_CALL("GetAudience", Format("%u,%d", index, reserved));
        if (audience == nullptr) return kNullPointer;
        std::lock_guard<std::mutex> guard(mutex_);
        if (index >= audiences_.size()) return kFail;
        *audience = new Audience(audiences_[index]);
        return kOk;
    }
    Count VT_STDCALL GetCount() override {
        FAKE_COUNT("GetCount");
        std::lock_guard<std::mutex> guard(mutex_);
        return static_cast<Count>(audiences_.size());
    }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<AudienceState>> audiences_;
};

class LogSystem final : public Object<ILogSystem> {
public:
    LogSystem() : Object("LogSystem") {}
    Status VT_STDCALL Shutdown() override {
        // Only logs the call: the log system has no state to close, and its path is neither opened
        // nor written to.
        FAKE_CALL("Shutdown", "");
        return kOk;
    }
    Status VT_STDCALL SetPath(const char* path) override {
        FAKE_CALL("SetPath", Text(path));
        return path != nullptr ? kOk : kNullPointer;
    }
};

class LogWriter final : public Object<ILogWriter> {
public:
    LogWriter() : Object("LogWriter") {}
    Status VT_STDCALL Init(std::int32_t option) override {
        FAKE_CALL("Init", Format("%d", option));
        return kOk;
    }
    Status VT_STDCALL Stop() override {
        FAKE_CALL("Stop", "");
        return kOk;
    }
};

class JobFactory final : public Object<IJobFactory> {
public:
    JobFactory() : Object("JobFactory") {}
    // Makes the objects that start without properties. The kinds that take a bag come from Build;
    // asking for a MediaInput here gives kNoInterface and leaves the out reference unwritten.
    Status VT_STDCALL Create(const Guid* iid, void** object) override {
        FAKE_CALL("Create", GuidName(iid));
        if (iid == nullptr || object == nullptr) return kNullPointer;
        if (*iid == IPropertyBag::kIid) {
            *object = static_cast<IPropertyBag*>(new Bag<IPropertyBag>("PropertyBag", nullptr));
        } else if (*iid == IEncodingJob::kIid) {
            *object = static_cast<IEncodingJob*>(new Job);
        } else if (*iid == IAudienceEnumerator::kIid) {
            *object = static_cast<IAudienceEnumerator*>(new Enumerator);
        } else if (*iid == ISampleAllocator::kIid) {
            *object = static_cast<ISampleAllocator*>(new Allocator);
        } else if (*iid == ILogSystem::kIid) {
            *object = static_cast<ILogSystem*>(new LogSystem);
        } else if (*iid == ILogWriter::kIid) {
            *object = static_cast<ILogWriter*>(new LogWriter);
        } else {
            return kNoInterface;
        }
        return kOk;
    }
    // Makes the objects that start from the properties of a bag, with the inner state that their
    // later wrappers will share.
    Status VT_STDCALL Build(const Guid* iid, IPropertyBag* properties, void** object, std::int32_t reserved1,
                            std::int32_t reserved2) override {
        FAKE_CALL("Build", GuidName(iid) + "," + KindOf(properties) + Format(",%d,%d", reserved1, reserved2));
        if (iid == nullptr || object == nullptr) return kNullPointer;
        // Any object of ours that has properties will do, not just a PropertyBag. A null or
        // foreign bag counts as an empty one and is not an error.
        Tracked* bag = properties != nullptr ? dynamic_cast<Tracked*>(properties) : nullptr;
        std::shared_ptr<Props> props =
            bag != nullptr && bag->PropsOf() ? bag->PropsOf()->Copy() : std::make_shared<Props>();
        if (*iid == IMediaInput::kIid) {
            auto state = std::make_shared<InputState>();
            // The state takes the copied set before the wrapper is made, because Input passes
            // state->props on to its Bag. The copy also lets a client change and reuse its bag for
            // the next Build without touching this input.
            state->props = props;
            *object = static_cast<IMediaInput*>(new Input(state));
        } else if (*iid == IPrefilter::kIid) {
            *object = static_cast<IPrefilter*>(new Prefilter(props));
        } else if (*iid == IOutputProfile::kIid) {
            auto state = std::make_shared<OutputProfileState>();
            state->props = props;
            *object = static_cast<IOutputProfile*>(new OutputProfile(state));
        } else if (*iid == IDestination::kIid) {
            *object = static_cast<IDestination*>(new Destination(props));
        } else if (*iid == IMediaProfile::kIid) {
            auto state = std::make_shared<MediaProfileState>();
            state->props = props;
            *object = static_cast<IMediaProfile*>(new MediaProfile(state));
        } else {
            return kNoInterface;
        }
        return kOk;
    }
};

// Reports the module's load and unload to the record; at unload no event
// thread may still run.
struct ModuleLife {
    ModuleLife() {
        FakeSdkInternalModuleLoaded(1);
        FakeSdkInternalSetFireHook(&FireHook);
    }
    ~ModuleLife() {
        // The order matters: without the hook no new event can be fired into the module, then the
        // running deliveries are waited for, and only then is the module reported as unloaded. A
        // test that reads 0 knows that these threads have ended.
        FakeSdkInternalSetFireHook(nullptr);
        JoinEventThreads();
        FakeSdkInternalModuleLoaded(0);
    }
};
// Defined after g_events, and so destroyed before it: the destructor still needs that mutex and
// thread list.
ModuleLife g_module_life;

// The exported functions have no kind_ and cannot use FAKE_CALL, so they log here under "Module"
// and return early themselves. The status counts only when *injected is true.
Status ModuleCall(const char* operation, const std::string& args, bool* injected) {
    int32_t status = 0;
    *injected = Record("Module", operation, args, &status);
    return status;
}

}  // namespace

#if !defined(FAKESDK_VARIANT_NO_ACCESS_PATH)
VT_EXPORT producer::Status VT_STDCALL SetDLLAccessPath(const char* search_paths) {
    // The block ends with an empty entry.
    int length = 0;
    // Null logs as "bytes=0" and is refused after the logging, while a block with no entries logs
    // as "bytes=1" for its closing zero.
    if (search_paths != nullptr) {
        const char* entry = search_paths;
        while (*entry != '\0') {
            // Steps over one entry and its zero. For "a", "bc" and the empty end, entry moves by 2
            // and by 3 to offset 5, and the length is 6 with the last zero.
            entry += std::strlen(entry) + 1;
        }
        length = static_cast<int>(entry - search_paths) + 1;
    }
    bool injected = false;
    const producer::Status status = ModuleCall("SetDLLAccessPath", Format("bytes=%d", length), &injected);
    // An injected failure ends the call before the block is stored, so FakeSdkAccessPathBlock does
    // not show it.
    if (injected) return status;
    if (search_paths == nullptr) return producer::kNullPointer;
    std::error_code error;
    // The overload with an error code gives an empty path on failure and does not throw, as an
    // exception must not leave through this exported C-style function.
    const std::string directory = std::filesystem::current_path(error).string();
    // Stored before the variants part, so a test can read the block even from the module that goes
    // on to return the failing status.
    FakeSdkInternalAccessPath(search_paths, length, directory.c_str());
#  if defined(FAKESDK_VARIANT_FAILING_ACCESS_PATH)
    return FAKESDK_FAILING_ACCESS_PATH_STATUS;
#  else
    return producer::kOk;
#  endif
}
#endif

#if !defined(FAKESDK_VARIANT_NO_FACTORY)
// Makes a new factory per call; factories share no state, but their jobs meet in g_events.
VT_EXPORT producer::Status VT_STDCALL HXTCreateJobFactory(producer::IJobFactory** factory) {
    bool injected = false;
    const producer::Status status = ModuleCall("HXTCreateJobFactory", "", &injected);
    if (injected) return status;
    if (factory == nullptr) return producer::kNullPointer;
    *factory = new JobFactory;
    return producer::kOk;
}
#endif
