/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The SDK library's entry points: SetDLLAccessPath takes the host's search
 * paths, HXTCreateJobFactory the factory that creates and builds every
 * other object.
 *
 * create: PropertyBag, EncodingJob, AudienceEnumerator, SampleAllocator,
 * LogSystem, LogWriter. build: MediaInput and Prefilter and Destination
 * from a bag naming the plug-in; OutputProfile and MediaProfile without
 * one. Any other identifier or plug-in fails with a negative status.
 */
#include <new>

#include "encoding_job.h"
#include "ffmpeg_residency.h"
#include "input_objects.h"
#include "log_objects.h"
#include "media_sample.h"
#include "profile_objects.h"
#include "property_bag_object.h"
#include "sdk_log.h"
#include "sdk_paths.h"

namespace encsession {

namespace {

// Turns interface identifiers into new objects. The host gets a JobFactory from the exported entry
// point, then calls Create for objects that need no description and Build for those a property bag
// may describe. Both check their pointers, clear the caller's slot and compare the identifier with
// one interface after another. A match goes through Give, which stores the object as the interface
// asked for, with the single reference it was created with, so the caller has to release it.
// JobFactory adds no data members, so no call depends on an earlier one.
class PropertyBag final : public PropertyBagObject<producer::IPropertyBag, PropertyBag> {
public:
private:
    // Private, so that outside code can neither delete a bag nor put one on the stack; it goes by
    // its reference count.
    ~PropertyBag() = default;
};

// Hands a new object, created with its one reference, to the caller.
template <typename Interface>
Status Give(Interface* created, void** object) {
    *object = static_cast<Interface*>(created);
    return producer::kOk;
}

class JobFactory final : public SdkObject<JobFactory, producer::IJobFactory> {
public:
    Status VT_STDCALL Create(const Guid* iid, void** object) override {
        // Tested before the first write through object. From here on a refused request leaves null
        // in the caller's slot, not an old pointer.
        if (iid == nullptr || object == nullptr) {
            return producer::kNullPointer;
        }
        *object = nullptr;
        if (*iid == producer::IPropertyBag::kIid) {
            return Give<producer::IPropertyBag>(new PropertyBag(), object);
        }
        if (*iid == producer::IEncodingJob::kIid) {
            return Give<producer::IEncodingJob>(new EncodingJob(), object);
        }
        if (*iid == producer::IAudienceEnumerator::kIid) {
            return Give<producer::IAudienceEnumerator>(new AudienceEnumerator(), object);
        }
        if (*iid == producer::ISampleAllocator::kIid) {
            return Give<producer::ISampleAllocator>(new SampleAllocator(), object);
        }
        if (*iid == producer::ILogSystem::kIid) {
            return Give<producer::ILogSystem>(new LogSystem(), object);
        }
        if (*iid == producer::ILogWriter::kIid) {
            return Give<producer::ILogWriter>(new LogWriter(), object);
        }
        return producer::kNoInterface;
    }

    Status VT_STDCALL Build(const Guid* iid, producer::IPropertyBag* properties, void** object,
                            std::int32_t /*reserved1*/, std::int32_t /*reserved2*/) override {
        if (iid == nullptr || object == nullptr) {
            return producer::kNullPointer;
        }
        *object = nullptr;
        // The two profiles are made without looking at the bag, so properties may be null for
        // them.
        if (*iid == producer::IOutputProfile::kIid) {
            return Give<producer::IOutputProfile>(new OutputProfile(), object);
        }
        if (*iid == producer::IMediaProfile::kIid) {
            return Give<producer::IMediaProfile>(new MediaProfile(), object);
        }
        if (*iid == producer::IMediaInput::kIid) {
            // The name is checked before anything is constructed, so the MediaInput constructor
            // gets only bags that passed. kNotFound tells the host that the interface is known but
            // the plug-in is not, while kNoInterface means the identifier itself is unknown.
            if (!MediaInput::IsNamedBy(properties)) {
                sdk_log::Error("no input plug-in of that type and name");
                return kNotFound;
            }
            return Give<producer::IMediaInput>(new MediaInput(properties), object);
        }
        if (*iid == producer::IPrefilter::kIid) {
            // One interface covers several kinds of prefilter, so the lookup yields a kind, not a
            // yes or no, and the constructor gets it along with the bag.
            const std::optional<PrefilterKind> kind = Prefilter::KindNamed(properties);
            if (!kind) {
                sdk_log::Error("no prefilter plug-in of that type and name");
                return kNotFound;
            }
            return Give<producer::IPrefilter>(new Prefilter(*kind, properties), object);
        }
        if (*iid == producer::IDestination::kIid) {
            // This test also fails for a missing file name, hence the two causes in one message.
            if (!Destination::IsNamedBy(properties)) {
                sdk_log::Error("no destination plug-in of that type and name, or no file name");
                return kNotFound;
            }
            return Give<producer::IDestination>(new Destination(properties), object);
        }
        return producer::kNoInterface;
    }

private:
    ~JobFactory() = default;
};

}  // namespace

}  // namespace encsession

VT_EXPORT producer::Status VT_STDCALL SetDLLAccessPath(const char* search_paths) {
    if (!encsession::sdk_paths::SetFromBlock(search_paths)) {
        return encsession::kInvalidArgument;
    }
    return producer::kOk;
}

VT_EXPORT producer::Status VT_STDCALL HXTCreateJobFactory(producer::IJobFactory** factory) {
    if (factory == nullptr) {
        return producer::kNullPointer;
    }
    // Runs before the factory exists, so it has taken effect before the host can create any object
    // through it.
    encsession::KeepFfmpegLoaded();
    *factory = new encsession::JobFactory();
    return producer::kOk;
}
