/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The producer SDK as the library uses it: counted-reference interfaces in
 * the COM style, called through their virtual tables. Every interface starts
 * with the three base operations; those marked "property bag" carry the six
 * PropertyBag operations next; then their own operations, back to back, in a
 * fixed order. Operations return a 32-bit status, negative on failure, unless
 * they return a count or a pointer. No virtual destructor, no exceptions and
 * no standard-library type cross this boundary.
 *
 * The library (src/sdk, src/feed) calls these interfaces; our own SDK
 * (producer/) and the recording test SDK (tests/fakesdk/) implement them.
 * This folder is the only code the three share.
 */
#ifndef VANTROPEU_SDK_INTERFACE_PRODUCER_SDK_H
#define VANTROPEU_SDK_INTERFACE_PRODUCER_SDK_H

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vantropeu_types.h"

// The calling convention of every interface operation and export: the
// standard Windows convention on Windows, the platform's default elsewhere.
#define VT_STDCALL VANTROPEU_STDCALL
#if defined(_WIN32)
#  define VT_EXPORT extern "C" __declspec(dllexport)
#else
#  define VT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace producer {

using Status = std::int32_t;
using Count = std::uint32_t;

constexpr Status kOk = 0;
constexpr Status kFail = static_cast<Status>(0x80004005u);
constexpr Status kNullPointer = static_cast<Status>(0x80004003u);
constexpr Status kNoInterface = static_cast<Status>(0x80004002u);

struct Guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

inline bool operator==(const Guid& a, const Guid& b) { return std::memcmp(&a, &b, sizeof(Guid)) == 0; }
inline bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }

// Sample flag: the last sample of its stream.
constexpr std::uint32_t kSampleEndOfStream = 4;

// Job events delivered to the event sink.
constexpr std::int32_t kEventEncodingStarted = 0;
constexpr std::int32_t kEventEncodingFinished = 1;

// Each interface carries its identifier as kIid. Interfaces that only an
// operation of another object hands out (a sample, an audience, ...) carry
// NoIid instead: they are never asked for by identifier, and a query for one
// does not compile.
struct NoIid {};

template <typename T>
constexpr bool kHasIid = std::is_same_v<decltype(T::kIid), const Guid>;

struct IBase {
    static constexpr Guid kIid = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    virtual Status VT_STDCALL QueryInterface(const Guid* iid, void** out) = 0;
    virtual std::uint32_t VT_STDCALL AddRef() = 0;
    virtual std::uint32_t VT_STDCALL Release() = 0;
};

struct IPropertyBag : IBase {
    static constexpr Guid kIid = {0x4C959CF0, 0x35F9, 0x40F2, {0x84, 0xDD, 0x09, 0x15, 0x37, 0x70, 0x2C, 0x34}};

    virtual Status VT_STDCALL GetFlag(const char* name, std::int32_t* value) = 0;
    virtual Status VT_STDCALL SetFlag(const char* name, std::int32_t value) = 0;
    virtual Status VT_STDCALL SetDouble(const char* name, double value) = 0;
    virtual Status VT_STDCALL GetString(const char* name, const char** value) = 0;
    virtual Status VT_STDCALL SetString(const char* name, const char* value) = 0;
    virtual Status VT_STDCALL GetPropertyObject(const char* name, IBase** value) = 0;
};

struct IJobEventSink : IBase {
    static constexpr Guid kIid = {0x7D8D5E8D, 0x9A0D, 0x459A, {0xB9, 0xC8, 0x73, 0x9B, 0x9F, 0xEE, 0xA8, 0x2F}};

    virtual Status VT_STDCALL OnEvent(std::int32_t event, std::int32_t word1, std::int32_t word2,
                                      std::int32_t word3) = 0;
};

struct IJobEventSource : IBase {
    static constexpr NoIid kIid{};
    virtual Status VT_STDCALL Subscribe(IJobEventSink* sink) = 0;
    virtual Status VT_STDCALL Unsubscribe(IJobEventSink* sink) = 0;
};

struct IMediaSample : IBase {
    static constexpr NoIid kIid{};
    virtual unsigned char* VT_STDCALL GetBuffer() = 0;
    virtual Status VT_STDCALL SetFlags(std::uint32_t flags) = 0;
    virtual Status VT_STDCALL SetTime(std::int64_t start_ms, std::int64_t end_ms) = 0;
};

struct IInputPin : IBase {
    static constexpr Guid kIid = {0x4AEAA9E4, 0x0F44, 0x4F5C, {0xBD, 0x45, 0x82, 0x46, 0x61, 0x4D, 0x0C, 0x70}};

    virtual Status VT_STDCALL EncodeSample(IMediaSample* sample) = 0;
    virtual Status VT_STDCALL SetOption(std::int32_t option) = 0;
};

struct IAudioPinFormat : IBase {
    static constexpr Guid kIid = {0xC470BF41, 0xB24B, 0x4006, {0x97, 0xAA, 0xE7, 0xDD, 0xCA, 0x63, 0x2A, 0xEE}};

    virtual Status VT_STDCALL SetRate(std::int32_t hertz) = 0;
    virtual Status VT_STDCALL SetType(std::int32_t type) = 0;
    virtual Status VT_STDCALL SetChannels(std::int32_t channel_code) = 0;
};

struct IVideoPinFormat : IBase {
    static constexpr Guid kIid = {0xDD001A92, 0x18CF, 0x410C, {0x91, 0xB6, 0x24, 0x1E, 0x74, 0xA4, 0xF5, 0x09}};

    virtual Status VT_STDCALL SetSize(std::int32_t width, std::int32_t height) = 0;
    virtual Status VT_STDCALL SetType(std::int32_t type) = 0;
    virtual Status VT_STDCALL SetRate(double frames_per_second) = 0;
};

struct IPrefilter : IPropertyBag {
    static constexpr Guid kIid = {0x2717FED5, 0xB783, 0x41F9, {0xBC, 0x57, 0x79, 0xD6, 0x3E, 0xEA, 0xA1, 0xF1}};
};

struct IMediaInput : IPropertyBag {
    static constexpr Guid kIid = {0x8EF8B674, 0x85AA, 0x428A, {0xBD, 0xAD, 0x12, 0x55, 0x29, 0xE7, 0x47, 0x02}};

    virtual Status VT_STDCALL AddPrefilter(IPrefilter* prefilter) = 0;
};

struct IDestination : IBase {
    static constexpr Guid kIid = {0xB09208E7, 0xA692, 0x4ACF, {0x9E, 0x59, 0x74, 0x64, 0xD7, 0xD5, 0x34, 0x89}};
};

struct IStreamSettings : IPropertyBag {
    static constexpr NoIid kIid{};
};

struct IAudience : IPropertyBag {
    static constexpr NoIid kIid{};
    virtual Status VT_STDCALL GetStream(Count index, IStreamSettings** stream) = 0;
    virtual Count VT_STDCALL GetStreamCount() = 0;
};

struct IMediaProfile : IPropertyBag {
    static constexpr Guid kIid = {0xACAB0452, 0x6FED, 0x11D5, {0x96, 0xE7, 0x00, 0xD0, 0xB7, 0x06, 0x8A, 0x6E}};

    virtual Status VT_STDCALL AddAudience(IAudience* audience) = 0;
    virtual Status VT_STDCALL GetAudience(Count index, IAudience** audience) = 0;
    virtual Count VT_STDCALL GetAudienceCount() = 0;
};

struct IOutputProfile : IPropertyBag {
    static constexpr Guid kIid = {0x27F7E0E3, 0x6FD2, 0x11D5, {0x96, 0xE7, 0x00, 0xD0, 0xB7, 0x06, 0x8A, 0x6E}};

    virtual Status VT_STDCALL AddDestination(IDestination* destination) = 0;
    virtual Status VT_STDCALL GetMediaProfile(IMediaProfile** profile) = 0;
    virtual Status VT_STDCALL SetMediaProfile(IMediaProfile* profile) = 0;
};

struct IEncodingJob : IPropertyBag {
    static constexpr Guid kIid = {0x06ADF590, 0x64C6, 0x48FC, {0xA5, 0xFB, 0xDA, 0x1A, 0xB6, 0xFB, 0x45, 0xF4}};

    virtual Status VT_STDCALL Start(std::int32_t reserved) = 0;
    virtual Status VT_STDCALL GetInput(IMediaInput** input) = 0;
    virtual Status VT_STDCALL SetInput(IMediaInput* input) = 0;
    virtual Status VT_STDCALL AddOutputProfile(IOutputProfile* profile) = 0;
    virtual Status VT_STDCALL GetOutputProfile(Count index, IOutputProfile** profile) = 0;
    virtual Status VT_STDCALL Commit(IBase** result) = 0;
    virtual Status VT_STDCALL GetEventSource(IJobEventSource** source) = 0;
};

struct IAudienceEnumerator : IBase {
    static constexpr Guid kIid = {0x45D2135C, 0x6B46, 0x4D02, {0xB7, 0xEC, 0xE2, 0x78, 0x91, 0xBC, 0x75, 0x1A}};

    virtual Status VT_STDCALL Load(const char* name) = 0;
    virtual Status VT_STDCALL GetAudience(Count index, IAudience** audience, std::int32_t reserved) = 0;
    virtual Count VT_STDCALL GetCount() = 0;
};

struct ISampleAllocator : IBase {
    static constexpr Guid kIid = {0x9F381347, 0x2A99, 0x4893, {0xB0, 0xD6, 0x85, 0xB1, 0xDE, 0xA2, 0x9B, 0x5E}};

    virtual Status VT_STDCALL GetSample(std::uint32_t size, IMediaSample** sample) = 0;
};

struct ILogSystem : IBase {
    static constexpr Guid kIid = {0xE50F7E51, 0x4640, 0x11D5, {0x93, 0x5B, 0x00, 0xD0, 0xB7, 0x49, 0xDE, 0x42}};

    virtual Status VT_STDCALL Shutdown() = 0;
    virtual Status VT_STDCALL SetPath(const char* path) = 0;
};

struct ILogWriter : IBase {
    static constexpr Guid kIid = {0x478D6411, 0xA712, 0x11D5, {0x93, 0x74, 0x00, 0xD0, 0xB7, 0x49, 0xDE, 0x42}};

    virtual Status VT_STDCALL Init(std::int32_t option) = 0;
    virtual Status VT_STDCALL Stop() = 0;
};

struct IJobFactory : IBase {
    static constexpr NoIid kIid{};
    virtual Status VT_STDCALL Create(const Guid* iid, void** object) = 0;
    virtual Status VT_STDCALL Build(const Guid* iid, IPropertyBag* properties, void** object, std::int32_t reserved1,
                                    std::int32_t reserved2) = 0;
};

// Typed forms of QueryInterface, Create and Build: the identifier asked for
// is always the one of the interface the pointer receives.
template <typename T>
Status QueryInterface(IBase* object, T** out) {
    static_assert(kHasIid<T>, "the interface has no identifier of its own");
    return object->QueryInterface(&T::kIid, reinterpret_cast<void**>(out));
}

template <typename T>
Status CreateObject(IJobFactory* factory, T** out) {
    static_assert(kHasIid<T>, "the interface has no identifier of its own");
    return factory->Create(&T::kIid, reinterpret_cast<void**>(out));
}

template <typename T>
Status BuildObject(IJobFactory* factory, IPropertyBag* properties, T** out) {
    static_assert(kHasIid<T>, "the interface has no identifier of its own");
    return factory->Build(&T::kIid, properties, reinterpret_cast<void**>(out), 0, 0);
}

// The SDK library's two exports, looked up by these plain names.
constexpr const char* kExportSetDllAccessPath = "SetDLLAccessPath";
constexpr const char* kExportCreateJobFactory = "HXTCreateJobFactory";
using SetDllAccessPathFn = Status(VT_STDCALL*)(const char* search_paths);
using CreateJobFactoryFn = Status(VT_STDCALL*)(IJobFactory** factory);

}  // namespace producer

#endif
