/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The SDK's objects through their interfaces: typed properties, the
 * plug-ins the factory knows, the checks of commit, and what the pins
 * refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "audience_catalog.h"
#include "sdk_driver.h"

namespace {

using producer::IBase;
using producer::IPropertyBag;
using sdk_driver::DirectJob;
using sdk_driver::JobOptions;
using sdk_driver::SdkLibrary;

// Owns one reference to an SDK object for the length of a scope, so a test that returns early from
// a failed ASSERT still releases it. The holder has no copy of its own kind: copying it would
// release the same reference twice, so it is declared where it is used and passed on as the raw
// pointer.
template <typename T>
struct Held {
    T* object = nullptr;
    ~Held() {
        if (object != nullptr) {
            object->Release();
        }
    }
    // For calls that return any interface through a void pointer, such as Create, Build and
    // QueryInterface; typed getters are given the address of object instead. Neither way releases
    // a pointer already held, so each holder is filled once.
    void** out() { return reinterpret_cast<void**>(&object); }
    T* operator->() const { return object; }
};

class SdkObjects : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sdk_.loaded()) << sdk_.error(); }
    producer::IJobFactory* factory() { return sdk_.factory(); }
    // Gives the caller a reference to release, which the tests do by storing it in a Held. A null
    // type or name leaves that property unset, which is how the cases below express a missing
    // value as opposed to a wrong one. The check is an EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    IPropertyBag* Bag(const char* type, const char* name) {
        IPropertyBag* bag = nullptr;
        EXPECT_GE(factory()->Create(&producer::IPropertyBag::kIid, reinterpret_cast<void**>(&bag)), 0);
        if (type != nullptr) {
            bag->SetString("pluginType", type);
        }
        if (name != nullptr) {
            bag->SetString("pluginName", name);
        }
        return bag;
    }
    // The process number keeps test runs going on at the same time from writing to each other's
    // files.
    std::string TempFile(const char* name) { return "/tmp/vantropeu_objects_" + std::to_string(getpid()) + "_" + name; }
    // Destroyed after the test body's locals and after the members of derived fixtures, so objects
    // made by the factory are released while the library is still there.
    SdkLibrary sdk_;
};

// One bag is used throughout because the checks build on each other: "count" is first a flag and
// then a text, and what matters is what remains of the first value.
TEST_F(SdkObjects, PropertiesAreTypedAndUnsetOnesFail) {
    Held<IPropertyBag> bag;
    bag.object = Bag(nullptr, nullptr);
    const char* text = nullptr;
    std::int32_t flag = 0;
    EXPECT_LT(bag->GetString("never", &text), 0);
    EXPECT_LT(bag->GetFlag("never", &flag), 0);
    ASSERT_GE(bag->SetFlag("count", 7), 0);
    // A read as the wrong type fails instead of converting: 7 is not handed out as the text "7".
    EXPECT_LT(bag->GetString("count", &text), 0) << "a flag is no text";
    ASSERT_GE(bag->GetFlag("count", &flag), 0);
    EXPECT_EQ(flag, 7);
    ASSERT_GE(bag->SetDouble("rate", 2.5), 0);
    EXPECT_LT(bag->GetFlag("rate", &flag), 0) << "a number is no flag";
    // A name holds one value whatever its type, so this replaces the flag 7. Were values kept
    // apart by type, the flag read further down would still find 7.
    ASSERT_GE(bag->SetString("count", "seven"), 0);
    ASSERT_GE(bag->GetString("count", &text), 0);
    EXPECT_STREQ(text, "seven");
    EXPECT_LT(bag->GetFlag("count", &flag), 0) << "a set replaces the type too";
    IBase* object = nullptr;
    // Here the name exists but holds a text, so this tests the type check for objects and not the
    // case of an unset name.
    EXPECT_LT(bag->GetPropertyObject("count", &object), 0);
    EXPECT_EQ(object, nullptr);
}

TEST_F(SdkObjects, TheFactoryRefusesUnknownIdentifiersAndPlugins) {
    const producer::Guid unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Starts as a pointer that is not null, so that the null check after Create shows that the
    // failed call itself cleared it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_LT(factory()->Create(&unknown, &object), 0);
    EXPECT_EQ(object, nullptr);
    // The identifier is a known one, but inputs are made from a property bag through Build, so
    // Create must refuse it.
    EXPECT_LT(factory()->Create(&producer::IMediaInput::kIid, &object), 0) << "built, not created";
    EXPECT_LT(factory()->Build(&unknown, nullptr, &object, 0, 0), 0);

    // A null name means that the property is left out: for an input the type alone is then enough,
    // while a name that is given has to belong to the type, as the gain prefilter with the black
    // level name shows.
    struct BuildCase {
        const producer::Guid* iid;
        const char* type;
        const char* name;
        bool accepted;
    };
    const BuildCase cases[] = {
        {&producer::IMediaInput::kIid, "mediaSinkInput", nullptr, true},
        {&producer::IMediaInput::kIid, "mediaSinkInput", "rn-input-mediasink", true},
        {&producer::IMediaInput::kIid, "mediaSinkInput", "otherInput", false},
        {&producer::IMediaInput::kIid, "fileInput", nullptr, false},
        {&producer::IMediaInput::kIid, nullptr, nullptr, false},
        {&producer::IPrefilter::kIid, "blackLevelPrefilter", "rn-prefilter-blacklevel", true},
        {&producer::IPrefilter::kIid, "audioGainPrefilter", "rn-prefilter-audiogain", true},
        {&producer::IPrefilter::kIid, "audioGainPrefilter", "rn-prefilter-blacklevel", false},
        {&producer::IPrefilter::kIid, "deinterlacePrefilter", nullptr, false},
        {&producer::IDestination::kIid, "fileDestination", "rn-file-realmedia", true},
        {&producer::IDestination::kIid, "fileDestination", "rn-file-other", false},
        {&producer::IDestination::kIid, "serverDestination", nullptr, false},
    };
    for (const BuildCase& c : cases) {
        Held<IPropertyBag> bag;
        bag.object = Bag(c.type, c.name);
        // Set for all the rows, so that a refused destination is refused for its plug-in type or
        // name and not for want of a file name. Inputs and prefilters are accepted with this extra
        // property in their bag.
        bag->SetString("filename", "/tmp/unused.rm");
        Held<IBase> built;
        const producer::Status status = factory()->Build(c.iid, bag.object, built.out(), 0, 0);
        EXPECT_EQ(status >= 0, c.accepted) << (c.type ? c.type : "(none)") << " / " << (c.name ? c.name : "(none)");
        // Status and object have to agree: a refused build leaves no object behind, and an
        // accepted one returns an object that the holder releases.
        EXPECT_EQ(built.object != nullptr, c.accepted);
    }
    // The same bag as the accepted destination row, less the file name, so that is the one thing
    // left to refuse it for.
    Held<IPropertyBag> nameless;
    nameless.object = Bag("fileDestination", "rn-file-realmedia");
    Held<IBase> destination;
    EXPECT_LT(factory()->Build(&producer::IDestination::kIid, nameless.object, destination.out(), 0, 0), 0)
        << "a destination needs a file name";
}

// Reads each value before the test sets it, then checks that the setters refuse values out of
// range when they are called and not later at commit.
TEST_F(SdkObjects, TheValuesTheLibraryReadsAreThereBeforeAnyIsSet) {
    JobOptions options;
    options.filename = TempFile("values.rm");
    DirectJob job(sdk_, options);
    ASSERT_GE(job.setup_status(), 0);
    Held<producer::IMediaInput> input;
    ASSERT_GE(job.job()->GetInput(&input.object), 0);
    const char* text = nullptr;
    EXPECT_GE(input->GetString("pluginName", &text), 0);
    std::int32_t flag = 0;
    ASSERT_GE(input->GetFlag("hasVideo", &flag), 0);
    EXPECT_EQ(flag, 1);
    ASSERT_GE(input->GetFlag("hasAudio", &flag), 0);
    EXPECT_EQ(flag, 1);

    Held<producer::IMediaProfile> media;
    ASSERT_GE(factory()->Build(&producer::IMediaProfile::kIid, nullptr, media.out(), 0, 0), 0);
    ASSERT_GE(media->GetString("videoMode", &text), 0);
    EXPECT_STREQ(text, "normal");
    ASSERT_GE(media->GetString("audioMode", &text), 0);
    EXPECT_STREQ(text, "music");
    // Modes are compared exactly: a capital letter is enough for refusal, and the empty text does
    // not stand for the default.
    for (const char* bad : {"fast", "Normal", ""}) {
        EXPECT_LT(media->SetString("videoMode", bad), 0) << bad;
    }
    EXPECT_LT(media->SetString("audioMode", "speech"), 0);

    Held<producer::IAudienceEnumerator> audiences;
    ASSERT_GE(factory()->Create(&producer::IAudienceEnumerator::kIid, audiences.out()), 0);
    ASSERT_GE(audiences->Load("audiences"), 0);
    // Guards the fixed index 14 used below; an ASSERT, since the rest of the test would otherwise
    // work on an audience that is not there.
    ASSERT_GE(audiences->GetCount(), 16u);
    Held<producer::IAudience> audience;
    ASSERT_GE(audiences->GetAudience(14, &audience.object, 0), 0);
    EXPECT_GE(audience->GetString("name", &text), 0);
    ASSERT_EQ(audience->GetStreamCount(), 2u);
    // The two streams may come in either order, so the loop notes which kinds it met and both are
    // required afterwards.
    bool saw_audio = false;
    bool saw_video = false;
    for (producer::Count k = 0; k < 2; ++k) {
        Held<producer::IStreamSettings> stream;
        ASSERT_GE(audience->GetStream(k, &stream.object), 0);
        ASSERT_GE(stream->GetString("pluginType", &text), 0);
        saw_audio = saw_audio || std::strcmp(text, "audioStream") == 0;
        saw_video = saw_video || std::strcmp(text, "videoStream") == 0;
        EXPECT_LT(stream->SetString("encodingComplexity", "extreme"), 0);
        // An interval of exactly zero is refused, not just a negative one.
        EXPECT_LT(stream->SetDouble("maxKeyFrameInterval", 0.0), 0);
        EXPECT_LT(stream->SetDouble("maxStartupLatency", -1.0), 0);
    }
    EXPECT_TRUE(saw_audio && saw_video);
    Held<producer::IAudience> beyond;
    // Indexes run from 0 to the count less one, so the count itself is the first index out of
    // range.
    EXPECT_LT(audiences->GetAudience(audiences->GetCount(), &beyond.object, 0), 0);
    EXPECT_LT(audiences->Load("no_such_definitions"), 0);
    // Taken from the common folder, this path leads back to the very file that loaded above, so it
    // can be refused for its form but not for a missing file.
    EXPECT_LT(audiences->Load("../common/audiences"), 0) << "only names inside the common folder";
}

// Every audience answers what the definitions file states of it, through
// its streams' settings, and the coded size of a few asked sizes as the
// one rule of coded sizes gives it; a set does not change what it states.
TEST_F(SdkObjects, EveryAudienceStatesItselfThroughItsStreams) {
    // The expected values are parsed from the definitions file itself, so a change to an audience
    // there needs no change here.
    std::vector<audience_catalog::AudienceDefinition> definitions;
    std::string error;
    ASSERT_TRUE(audience_catalog::Load(SdkLibrary::RealFolder() + "/common/audiences.txt", definitions, &error))
        << error;
    Held<producer::IAudienceEnumerator> audiences;
    ASSERT_GE(factory()->Create(&producer::IAudienceEnumerator::kIid, audiences.out()), 0);
    ASSERT_GE(audiences->Load("audiences"), 0);
    // The loop pairs audience and definition by index, so the counts must match before it starts,
    // and the enumerator must keep the order of the file.
    ASSERT_EQ(audiences->GetCount(), definitions.size());
    struct Asked {
        int width;
        int height;
    };
    // A wide picture, the same one turned upright, one with odd sides, a small one and one with
    // tiny odd sides. Each is tried against the limits of every audience.
    const Asked asked_sizes[] = {{1920, 1080}, {1080, 1920}, {641, 479}, {160, 120}, {17, 17}};
    for (producer::Count index = 0; index < audiences->GetCount(); ++index) {
        const audience_catalog::AudienceDefinition& definition = definitions[index];
        Held<producer::IAudience> audience;
        ASSERT_GE(audiences->GetAudience(index, &audience.object, 0), 0);
        for (producer::Count k = 0; k < audience->GetStreamCount(); ++k) {
            Held<producer::IStreamSettings> stream;
            ASSERT_GE(audience->GetStream(k, &stream.object), 0);
            const char* text = nullptr;
            ASSERT_GE(stream->GetString("pluginType", &text), 0);
            const bool video = std::strcmp(text, "videoStream") == 0;
            std::int32_t flag = -1;
            // The set succeeds, yet the read after it must give the rate of the definition and not
            // 1: what an audience states cannot be overwritten through its streams.
            ASSERT_GE(stream->SetFlag("bitRate", 1), 0);
            ASSERT_GE(stream->GetFlag("bitRate", &flag), 0);
            EXPECT_EQ(flag, video ? definition.video_bps : definition.audio_bps) << definition.name;
            // Settings that belong to pictures must fail on an audio stream instead of answering
            // zero, which a caller could take for a real size.
            if (!video) {
                EXPECT_LT(stream->GetFlag("maxFrameWidth", &flag), 0) << "an audio stream has no frame size";
                EXPECT_LT(stream->GetString("codec", &text), 0);
                continue;
            }
            ASSERT_GE(stream->GetFlag("maxFrameWidth", &flag), 0);
            EXPECT_EQ(flag, definition.max_width) << definition.name;
            ASSERT_GE(stream->GetFlag("maxFrameHeight", &flag), 0);
            EXPECT_EQ(flag, definition.max_height) << definition.name;
            ASSERT_GE(stream->GetString("maxFrameRate", &text), 0);
            // The rate is handed out as text, so it has to carry enough digits to give back the
            // same number when parsed; the comparison allows just a few units in the last place.
            EXPECT_DOUBLE_EQ(std::strtod(text, nullptr), definition.max_fps) << definition.name << ": " << text;
            ASSERT_GE(stream->GetString("codec", &text), 0);
            EXPECT_STREQ(text, "rv20");
            // Must come before the loop below, as the first asked size makes the coded size
            // readable for the rest of this stream's life in the test.
            EXPECT_LT(stream->GetFlag("codedFrameWidth", &flag), 0) << "no size asked yet";
            // The sizes are asked one after another of the same stream, so the coded size has to
            // follow the latest pair and not stay at the first one worked out.
            for (const Asked& asked : asked_sizes) {
                ASSERT_GE(stream->SetFlag("askedFrameWidth", asked.width), 0);
                ASSERT_GE(stream->SetFlag("askedFrameHeight", asked.height), 0);
                const audience_catalog::FrameSize expected = audience_catalog::CodedFrameSize(
                    asked.width, asked.height, definition.max_width, definition.max_height);
                std::int32_t width = 0;
                std::int32_t height = 0;
                ASSERT_GE(stream->GetFlag("codedFrameWidth", &width), 0);
                ASSERT_GE(stream->GetFlag("codedFrameHeight", &height), 0);
                EXPECT_EQ(width, expected.width) << definition.name << " " << asked.width << "x" << asked.height;
                EXPECT_EQ(height, expected.height) << definition.name << " " << asked.width << "x" << asked.height;
            }
        }
    }
}

// Each case leaves one part of a complete job out.
TEST_F(SdkObjects, CommitRefusesAnIncompleteJob) {
    // The parts nest as the blocks below do: without the input there is no pin format either, and
    // without the output profile there is no destination, media profile or audience. The case that
    // leaves out nothing is the control, showing that the others fail for the missing part and not
    // for something all of them lack.
    enum class Missing { kNothing, kInput, kPins, kVideoRate, kProfile, kDestination, kMediaProfile, kAudience };
    for (Missing missing : {Missing::kNothing, Missing::kInput, Missing::kPins, Missing::kVideoRate, Missing::kProfile,
                            Missing::kDestination, Missing::kMediaProfile, Missing::kAudience}) {
        Held<producer::IEncodingJob> job;
        ASSERT_GE(factory()->Create(&producer::IEncodingJob::kIid, job.out()), 0);
        if (missing != Missing::kInput) {
            Held<IPropertyBag> bag;
            bag.object = Bag("mediaSinkInput", nullptr);
            Held<producer::IMediaInput> input;
            ASSERT_GE(factory()->Build(&producer::IMediaInput::kIid, bag.object, input.out(), 0, 0), 0);
            // The holders let go of their references at the end of each block, before Commit, so
            // the complete case also depends on the job keeping references of its own.
            ASSERT_GE(job->SetInput(input.object), 0);
            if (missing != Missing::kPins) {
                Held<IBase> pin;
                ASSERT_GE(input->GetPropertyObject("videoInputPin", &pin.object), 0);
                Held<producer::IVideoPinFormat> format;
                ASSERT_GE(pin->QueryInterface(&producer::IVideoPinFormat::kIid, format.out()), 0);
                // Size and type are set even when the rate is left out, so that case differs from
                // the complete one by a single call. The audio pin is given no format in any case,
                // and the complete job still commits.
                format->SetSize(320, 240);
                format->SetType(3);
                if (missing != Missing::kVideoRate) {
                    format->SetRate(25.0);
                }
            }
        }
        if (missing != Missing::kProfile) {
            Held<producer::IOutputProfile> profile;
            ASSERT_GE(factory()->Build(&producer::IOutputProfile::kIid, nullptr, profile.out(), 0, 0), 0);
            ASSERT_GE(job->AddOutputProfile(profile.object), 0);
            // The destination and the media profile are left out independently of each other: the
            // case without a destination still gets its media profile and audience.
            if (missing != Missing::kDestination) {
                Held<IPropertyBag> bag;
                bag.object = Bag("fileDestination", "rn-file-realmedia");
                bag->SetString("filename", "/tmp/never_written.rm");
                Held<producer::IDestination> destination;
                ASSERT_GE(factory()->Build(&producer::IDestination::kIid, bag.object, destination.out(), 0, 0), 0);
                ASSERT_GE(profile->AddDestination(destination.object), 0);
            }
            if (missing != Missing::kMediaProfile) {
                Held<producer::IMediaProfile> media;
                ASSERT_GE(factory()->Build(&producer::IMediaProfile::kIid, nullptr, media.out(), 0, 0), 0);
                ASSERT_GE(profile->SetMediaProfile(media.object), 0);
                if (missing != Missing::kAudience) {
                    Held<producer::IAudienceEnumerator> audiences;
                    ASSERT_GE(factory()->Create(&producer::IAudienceEnumerator::kIid, audiences.out()), 0);
                    ASSERT_GE(audiences->Load("audiences"), 0);
                    Held<producer::IAudience> audience;
                    ASSERT_GE(audiences->GetAudience(3, &audience.object, 0), 0);
                    ASSERT_GE(media->AddAudience(audience.object), 0);
                }
            }
        }
        Held<IBase> result;
        const producer::Status status = job->Commit(&result.object);
        EXPECT_EQ(status >= 0, missing == Missing::kNothing) << "case " << static_cast<int>(missing);
        if (missing != Missing::kNothing) {
            // Start is tried right after the failed commit, since a host that ignores the status
            // would do the same.
            EXPECT_LT(job->Start(0), 0) << "an uncommitted job does not start";
        }
    }
}

// Each setter checks its own value and reports at once, so a host learns which call was wrong
// without having to commit a job.
TEST_F(SdkObjects, PinFormatsRefuseWhatTheEncoderCannotTake) {
    Held<IPropertyBag> bag;
    bag.object = Bag("mediaSinkInput", nullptr);
    Held<producer::IMediaInput> input;
    ASSERT_GE(factory()->Build(&producer::IMediaInput::kIid, bag.object, input.out(), 0, 0), 0);
    Held<IBase> audio_pin;
    Held<IBase> video_pin;
    ASSERT_GE(input->GetPropertyObject("audioInputPin", &audio_pin.object), 0);
    ASSERT_GE(input->GetPropertyObject("videoInputPin", &video_pin.object), 0);
    Held<IBase> unknown_pin;
    EXPECT_LT(input->GetPropertyObject("textInputPin", &unknown_pin.object), 0);
    Held<producer::IAudioPinFormat> audio;
    Held<producer::IVideoPinFormat> video;
    ASSERT_GE(audio_pin->QueryInterface(&producer::IAudioPinFormat::kIid, audio.out()), 0);
    ASSERT_GE(video_pin->QueryInterface(&producer::IVideoPinFormat::kIid, video.out()), 0);
    // Each pin answers for its own kind of format: asking the audio pin for the video format fails
    // instead of returning an interface that does not fit.
    Held<producer::IVideoPinFormat> crossed;
    EXPECT_LT(audio_pin->QueryInterface(&producer::IVideoPinFormat::kIid, crossed.out()), 0);

    EXPECT_GE(audio->SetRate(44100), 0);
    EXPECT_GE(audio->SetRate(48000), 0);
    EXPECT_LT(audio->SetRate(44000), 0);
    EXPECT_LT(audio->SetRate(0), 0);
    EXPECT_GE(audio->SetType(1032), 0);
    EXPECT_LT(audio->SetType(1), 0);
    EXPECT_GE(audio->SetChannels(1), 0);
    // Channels are given as codes, not as a count, which is why 1 and 6 are taken and 2 is
    // refused.
    EXPECT_GE(audio->SetChannels(6), 0);
    EXPECT_LT(audio->SetChannels(2), 0) << "2 is no channel code";

    struct SizeCase {
        int width;
        int height;
        bool accepted;
    };
    // Both sides need at least 16, and the upper limit turns with the picture: 1920x1080 and
    // 1080x1920 both fit. 1920x1200 keeps within the long side but exceeds the short one, so a
    // test of the longest side alone would not be enough.
    for (const SizeCase& size : {SizeCase{16, 16, true}, SizeCase{1920, 1080, true}, SizeCase{1080, 1920, true},
                                 SizeCase{15, 16, false}, SizeCase{16, 15, false}, SizeCase{1921, 1080, false},
                                 SizeCase{1920, 1200, false}, SizeCase{0, 240, false}, SizeCase{-320, 240, false}}) {
        EXPECT_EQ(video->SetSize(size.width, size.height) >= 0, size.accepted) << size.width << "x" << size.height;
    }
    EXPECT_GE(video->SetType(3), 0);
    EXPECT_LT(video->SetType(4), 0);
    // This is 29.97 after a trip through single precision; a check against a list of exact rates
    // would refuse it.
    EXPECT_GE(video->SetRate(29.969999313354492), 0);
    // NaN compares false with everything, so a check that refuses rates below or above a limit
    // would let it through. It has to be caught by asking whether the rate is inside the range.
    for (double bad : {0.0, -25.0, 1000.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_LT(video->SetRate(bad), 0) << bad;
    }
}

// Adds a job that is set up but not started. Each test calls Start itself, because what the pins
// do before that is one of the things tested.
class SdkPins : public SdkObjects {
protected:
    void SetUp() override {
        // The base goes first: the job is made from the library that it checks for.
        SdkObjects::SetUp();
        options_.filename = TempFile("pins.rm");
        job_ = std::make_unique<DirectJob>(sdk_, options_);
        ASSERT_GE(job_->setup_status(), 0);
    }
    void TearDown() override {
        // The job is destroyed before its file is removed, so that nothing still has the file open
        // or writes to it afterwards.
        job_.reset();
        std::remove(options_.filename.c_str());
    }
    JobOptions options_;
    std::unique_ptr<DirectJob> job_;
};

TEST_F(SdkPins, SamplesAreRefusedUntilTheJobStarts) {
    // 320 x 240 pixels of 4 bytes, 307200 bytes in all, which is one picture of the pin's format.
    std::vector<std::uint8_t> frame(320 * 240 * 4);
    EXPECT_LT(job_->Send(job_->video_pin(), frame.data(), frame.size(), 0, 40), 0);
    ASSERT_GE(job_->Start(), 0);
    // The very sample that was refused before the start, times included: the refusal must not have
    // counted its start time as used.
    EXPECT_GE(job_->Send(job_->video_pin(), frame.data(), frame.size(), 0, 40), 0);
    EXPECT_LT(job_->Start(), 0) << "a job starts once";
}

// An audio block of any size is taken (one cut inside a sample frame is
// completed by the next), a video sample when it holds a picture of the
// pin's format (rows of the host's stride, padding included) or nothing;
// other video samples and samples that go back in time are refused, the
// reason the job's failure.
TEST_F(SdkPins, SamplesOfThePinsShapeAreTakenAndOthersRefused) {
    ASSERT_GE(job_->Start(), 0);
    producer::IInputPin* video = job_->video_pin();
    producer::IInputPin* audio = job_->audio_pin();
    // Large enough for the largest sample below: 324 x 4 x 240 is 311040 bytes and this is 312256.
    // A larger case needs a larger buffer, as Send is given the case's size and not the buffer's.
    std::vector<std::uint8_t> buffer(321 * 4 * 240 + 4096);
    struct SampleCase {
        producer::IInputPin* pin;
        std::uint32_t size;
        std::int64_t start;
        std::int64_t end;
        bool accepted;
        const char* what;
    };
    // The order matters, since each start is judged against earlier samples of the same pin. The
    // empty frame at 160 counts, so 159 is refused and 200 is taken. Audio keeps its own time and
    // begins at 0 again. For shape, the bytes are divided by 240 rows: 311040 gives 1296 a row, at
    // least the 1280 needed; 306240 gives 1276, too few; 307204 does not divide evenly. The audio
    // block of 4098 bytes is 1024 stereo sample frames of 4 bytes and half of another.
    const SampleCase cases[] = {
        {video, 320 * 4 * 240, 0, 40, true, "a whole frame"},
        {video, 324 * 4 * 240, 40, 80, true, "rows with padding"},
        {video, 319 * 4 * 240, 80, 120, false, "rows shorter than the width"},
        {video, 320 * 4 * 240 + 4, 120, 160, false, "not whole rows"},
        {video, 0, 160, 200, true, "an empty frame"},
        {video, 320 * 4 * 240, 159, 199, false, "a start before the previous start"},
        {video, 320 * 4 * 240, 200, 240, true, "the next frame"},
        {audio, 4096, 0, 23, true, "whole stereo sample frames"},
        {audio, 4098, 23, 46, true, "half a sample frame"},
        {audio, 176, 46, 46, true, "a block of no whole millisecond"},
        {audio, 4096, 33, 56, false, "a block starting before the previous one"},
    };
    for (const SampleCase& c : cases) {
        EXPECT_EQ(job_->Send(c.pin, buffer.data(), c.size, c.start, c.end) >= 0, c.accepted) << c.what;
        const char* reason = nullptr;
        // The two shape cases are picked out by their start times, so this condition has to follow
        // any change of those in the table. The reason must name the size of the sample just
        // refused, 306240 and then 307204 bytes, so the second refusal has to replace the first
        // one's text.
        if (!c.accepted && c.pin == video && (c.start == 80 || c.start == 120)) {  // the shape refused
            ASSERT_GE(job_->job()->GetString("failureReason", &reason), 0) << c.what;
            EXPECT_NE(std::strstr(reason, std::to_string(c.size).c_str()), nullptr) << c.what << ": " << reason;
            EXPECT_NE(std::strstr(reason, "320x240"), nullptr) << c.what << ": " << reason;
        }
    }
    // Made by hand because Send always passes times, and this sample must reach the pin without
    // any. Both raw pointers are released at the end of the test.
    producer::IMediaSample* untimed = nullptr;
    producer::ISampleAllocator* allocator = nullptr;
    ASSERT_GE(factory()->Create(&producer::ISampleAllocator::kIid, reinterpret_cast<void**>(&allocator)), 0);
    ASSERT_GE(allocator->GetSample(4096, &untimed), 0);
    EXPECT_LT(audio->EncodeSample(untimed), 0) << "a sample without times";
    // Refused by the sample itself, before any pin sees it. Equal times are allowed, as the block
    // from 46 to 46 above shows.
    EXPECT_LT(untimed->SetTime(50, 40), 0) << "an end before the start";
    untimed->Release();
    allocator->Release();
    EXPECT_LT(audio->EncodeSample(nullptr), 0);
}

TEST_F(SdkPins, NothingIsAcceptedAfterTheEndOfItsStream) {
    ASSERT_GE(job_->Start(), 0);
    ASSERT_GE(job_->SendFrame(0), 0);
    ASSERT_GE(job_->SendAudio(1024), 0);
    // The end of a stream is a sample without data that carries the flag. It starts at 23 ms,
    // about where the 1024 samples before it end, so it does not go back in time.
    ASSERT_GE(job_->Send(job_->audio_pin(), nullptr, 0, 23, 73, producer::kSampleEndOfStream), 0);
    EXPECT_EQ(job_->events().finished, 0) << "video is still open";
    EXPECT_LT(job_->SendAudio(1024), 0);
    // Ending one stream closes that pin alone; video goes on being taken after the audio has
    // ended.
    EXPECT_GE(job_->SendFrame(1), 0);
    ASSERT_GE(job_->Send(job_->video_pin(), nullptr, 0, 80, 130, producer::kSampleEndOfStream), 0);
    // Read directly after the call, without waiting: the finish has to be reported by the time the
    // last stream's end has been sent, and once for the job, not once for each stream.
    EXPECT_EQ(job_->events().finished, 1);
    EXPECT_LT(job_->SendFrame(2), 0);
}

}  // namespace
