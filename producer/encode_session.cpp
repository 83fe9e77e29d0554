/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "encode_session.h"

#include <cerrno>
#include <utility>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include "sdk_log.h"
#include "status_codes.h"

namespace encsession {

// Carries samples from the pins' threads to one worker thread that writes the file. Submit and
// EndStream turn a sample, or a stream's end, into an Item and pass it through Queue; Run takes
// items off, gives them to Write, then lets WriteInOrder store what may go out. mutex_ guards the
// queue, the activity counts, the state flags and the failure status, while converter_mutex_
// covers video conversion and audio_mutex_ audio encoding. Where audio_mutex_ and mutex_ are held
// together, audio_mutex_ is taken first.
void EncodeSession::FrameDeleter::operator()(AVFrame* frame) const { av_frame_free(&frame); }

namespace {

// The reason the calling thread logged for a failure it just returned, or
// what failed with FFmpeg's text for it.
std::string FailureReason(int av_error, const std::string& what) {
    std::string logged = sdk_log::TakeLatestError();
    return !logged.empty() ? logged : what + ": " + sdk_log::ErrorText(av_error);
}

}  // namespace

EncodeSession::EncodeSession(const SessionSettings& settings, std::shared_ptr<EventHub> events,
                             std::shared_ptr<JobReport> report)
    : settings_(settings), events_(std::move(events)), report_(std::move(report)) {
    // A stream without settings is never open: Submit refuses its samples, and ending the other
    // stream is then enough to finish the file.
    video_open_ = settings_.video.has_value();
    audio_open_ = settings_.audio.has_value();
}

EncodeSession::~EncodeSession() {
    // No worker means Start was not called or did not succeed, so there is no thread to end.
    if (!worker_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!finish_requested_) {
            sdk_log::Info("job released before the end of its streams; finishing " + settings_.filename);
        }
        // Run looks at the queue before this flag, so items already queued are still taken. The
        // join must come before the members the worker uses are destroyed.
        finish_requested_ = true;
    }
    work_ready_.notify_all();
    worker_.join();
}

Status EncodeSession::Start() {
    sdk_log::TakeLatestError();  // only what this start logs is its reason
    int error = settings_.video ? converter_.Open(*settings_.video) : 0;
    if (error >= 0) {
        error = writer_.Open(settings_);
    }
    if (error >= 0 && settings_.video) {
        // Fits the converter to what the opened writer reports, so this has to follow
        // writer_.Open.
        converter_.FitEncoder(writer_.video_in_place_strides(), writer_.video_copies_every_picture(),
                              writer_.video_pictures_held());
    }
    if (error < 0) {
        report_->RecordFailure(FailureReason(error, "cannot start encoding to " + settings_.filename));
    }
    if (error == kFileInUse) {
        return kFileLocked;
    }
    if (error < 0) {
        return error == AVERROR(ENOSPC) ? kDiskFull : kWriteFault;
    }
    sdk_log::Info("encoding to " + settings_.filename);
    // Set before the thread starts, because Run reads last_flush_ without a lock. A fresh
    // last_sample makes each open stream count as recent, so one stream's first packets wait for
    // the other before it has sent anything.
    last_flush_ = std::chrono::steady_clock::now();
    video_activity_.last_sample = last_flush_;
    audio_activity_.last_sample = last_flush_;
    worker_ = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    state_changed_.wait(lock, [this] { return started_; });
    return producer::kOk;
}

bool EncodeSession::StreamOpen(StreamKind kind) const { return kind == StreamKind::kVideo ? video_open_ : audio_open_; }

// Counts the call from its first moment, so a sample still being converted already keeps its
// stream awaited. Both ends lock mutex_, so a PinCall must not be created or destroyed by a thread
// that holds it.
EncodeSession::PinCall::PinCall(EncodeSession& session, StreamKind kind)
    : session_(session), activity_(session.ActivityOf(kind)) {
    std::lock_guard<std::mutex> lock(session_.mutex_);
    ++activity_.submitting;
    activity_.last_sample = std::chrono::steady_clock::now();
}

EncodeSession::PinCall::~PinCall() {
    std::lock_guard<std::mutex> lock(session_.mutex_);
    --activity_.submitting;
}

// Call with mutex_ held. Work under way keeps a stream awaited even after it has closed or gone
// quiet; a recent sample counts only while the stream is open and no finish is requested.
bool EncodeSession::Awaited(StreamKind kind, std::chrono::steady_clock::time_point now) const {
    const Activity& activity = ActivityOf(kind);
    const std::chrono::milliseconds quiet_bound{producer::kQuietStreamBoundMs};
    const bool recent = StreamOpen(kind) && !finish_requested_ && now - activity.last_sample < quiet_bound;
    return activity.submitting > 0 || activity.queued > 0 || recent;
}

Status EncodeSession::Submit(StreamKind kind, SdkRef<MediaSample> sample) {
    const PinCall call(*this, kind);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A failure outranks a closed stream, so the pin gets the cause rather than kWrongState.
        // The lock is dropped before the slow work, and Queue checks failure_ again.
        if (failure_ < 0) {
            return failure_;
        }
        if (!StreamOpen(kind) || finish_requested_) {
            return kWrongState;
        }
    }
    return kind == StreamKind::kVideo ? SubmitVideo(sample) : SubmitAudio(sample.get());
}

Status EncodeSession::SubmitVideo(const SdkRef<MediaSample>& sample) {
    AVFrame* picture = nullptr;
    std::string refusal;
    {
        // The picture may be the sample's own planes: it keeps a reference
        // to the sample for as long as it lasts.
        sample->AddRef();
        // Takes over the reference just added: the last copy of keeper to go releases it.
        const std::shared_ptr<const void> keeper(sample.get(), [](MediaSample* kept) { kept->Release(); });
        std::lock_guard<std::mutex> lock(converter_mutex_);
        const int error = converter_.Convert(sample->data(), sample->size(), sample->picture_width(),
                                             sample->picture_height(), &picture, &refusal, keeper);
        // A failed conversion, like a refusal below, costs this one sample; failure_ is left alone
        // and later calls go on.
        if (error < 0) {
            report_->RecordFailure(FailureReason(error, "cannot convert a video frame"));
            return kOutOfMemory;
        }
    }
    if (!refusal.empty()) {
        ReportRefusal("video sample refused: " + refusal);
        return kInvalidArgument;
    }
    if (picture == nullptr) {
        return producer::kOk;  // above the frame-rate cap
    }
    // A 4:2:0 picture takes one and a half bytes per pixel, so 640 x 480 counts as 460,800 bytes.
    Item item{
        StreamKind::kVideo, Picture(picture), {}, static_cast<std::size_t>(picture->width) * picture->height * 3 / 2};
    return Queue(std::move(item));
}

Status EncodeSession::SubmitAudio(const MediaSample* sample) {
    // Two bytes per channel make a sample frame: 4,096 bytes of stereo hold 1,024 of them.
    const std::size_t frame_bytes = 2 * static_cast<std::size_t>(settings_.audio->channels);
    const std::int64_t sample_frames = sample != nullptr ? static_cast<std::int64_t>(sample->size() / frame_bytes) : 0;
    Item item{StreamKind::kAudio, Picture(), {}, 0, sample_frames};
    {
        // Held for the encoding but not while Queue waits for room.
        std::lock_guard<std::mutex> lock(audio_mutex_);
        const int error = sample != nullptr ? writer_.EncodeAudio(sample->data(), sample->size(), item.packets)
                                            : writer_.FinishAudio(item.packets);
        if (error < 0) {
            RecordFailure(error, "cannot encode audio");
            // RecordFailure has released mutex_ again, so it is locked here to read the status,
            // which is an older failure's if one came first.
            std::lock_guard<std::mutex> state(mutex_);
            return failure_;
        }
    }
    if (item.packets.empty()) {
        return producer::kOk;  // the encoder's frame is not full yet
    }
    for (const TimedPacket& packet : item.packets) {
        item.bytes += packet.data.size();
    }
    return Queue(std::move(item));
}

Status EncodeSession::Queue(Item item) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_ready_.wait(lock, [&] {
        // An empty queue admits an item of any size, or one above the byte bound would wait for
        // ever. With 1920 x 1080 pictures of 3,110,400 bytes, 16 fit in the 50,331,648 bytes and
        // the 17th waits.
        const bool full =
            queue_.size() >= kMaxQueuedSamples || (!queue_.empty() && queued_bytes_ + item.bytes > kMaxQueuedBytes);
        return failure_ < 0 || !full;
    });
    if (failure_ < 0) {
        return failure_;
    }
    queued_bytes_ += item.bytes;
    // Raised in the same locked step as the push and lowered by Run after Write, so the stream
    // stays awaited throughout.
    ++ActivityOf(item.kind).queued;
    queue_.push_back(std::move(item));
    lock.unlock();
    work_ready_.notify_one();
    return producer::kOk;
}

Status EncodeSession::EndStream(StreamKind kind) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!StreamOpen(kind)) {
        return kWrongState;
    }
    // What the encoder still holds of the stream goes into the file now,
    // in time order with the other stream that may go on after it; once the
    // stream is no longer awaited, the other one's later packets would be
    // stored ahead of it. A failure is the session's from now on.
    lock.unlock();
    if (kind == StreamKind::kAudio) {
        SubmitAudio(nullptr);
    } else {
        Queue(Item{StreamKind::kVideo, Picture(), {}, 0});  // the worker ends the video
    }
    // The stream closes only after its drained items are queued and counted. The results of those
    // calls can be ignored, as a failure is read from failure_ below.
    lock.lock();
    (kind == StreamKind::kVideo ? video_open_ : audio_open_) = false;
    // With the other stream still open, this call returns without waiting for the file.
    if (video_open_ || audio_open_) {
        return failure_;
    }
    finish_requested_ = true;
    work_ready_.notify_all();
    state_changed_.wait(lock, [this] { return finished_; });
    return failure_ < 0 ? failure_ : finish_status_;
}

void EncodeSession::ReportRefusal(const std::string& reason) { report_->LogFailure(reason); }

// Locks mutex_ itself, so callers must not hold it. The first failure fixes the status: a full
// disk after a write fault still reads kWriteFault, though the report hears of both.
void EncodeSession::RecordFailure(int av_error, const std::string& what) {
    report_->RecordFailure(FailureReason(av_error, what));
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_ >= 0) {
        failure_ = (av_error == AVERROR(ENOSPC) || av_error == AVERROR(EFBIG)) ? kDiskFull : kWriteFault;
    }
    room_ready_.notify_all();
}

void EncodeSession::Write(Item& item) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure_ < 0) {
            // Nothing more reaches a failed file.
            report_->AddAudioSampleFramesLeftOut(item.sample_frames);
            return;
        }
    }
    if (item.kind == StreamKind::kAudio) {
        writer_.HoldPackets(item.packets);
        return;
    }
    // An item without a picture is the mark EndStream queued for the end of the video.
    const int error = item.picture ? writer_.WriteVideoPicture(item.picture.get()) : writer_.FinishVideo();
    report_->SetFramesSkippedForRate(writer_.frames_skipped_for_rate());
    if (error < 0) {
        RecordFailure(error, "cannot write a video frame to " + settings_.filename);
    }
}

void EncodeSession::WriteInOrder() {
    bool await_video = false;
    bool await_audio = false;
    {
        // Both answers come from one moment under one lock, released before the disk work so that
        // pins can go on queueing. Run gets here after a timeout too, which is how a stream gone
        // quiet is noticed.
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure_ < 0) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        await_video = Awaited(StreamKind::kVideo, now);
        await_audio = Awaited(StreamKind::kAudio, now);
    }
    const int error = writer_.WriteInOrder(await_video, await_audio);
    if (error < 0) {
        RecordFailure(error, "cannot write to " + settings_.filename);
    }
}

void EncodeSession::Flush() {
    const int error = writer_.FlushToDisk();
    if (error < 0) {
        RecordFailure(error, "cannot write to " + settings_.filename);
    }
    // Moved on even after a failure; otherwise Run's deadline would stay in the past and its wait
    // would return at once each time.
    last_flush_ = std::chrono::steady_clock::now();
}

void EncodeSession::Run() {
    events_->Deliver(producer::kEventEncodingStarted);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
    }
    state_changed_.notify_all();

    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        work_ready_.wait_until(lock, last_flush_ + kFlushInterval,
                               [this] { return !queue_.empty() || finish_requested_; });
        if (!queue_.empty()) {
            Item item = std::move(queue_.front());
            queue_.pop_front();
            queued_bytes_ -= item.bytes;
            lock.unlock();
            // Both pins may be waiting with items of different sizes, so waking just one could
            // pick the one that still does not fit.
            room_ready_.notify_all();
            Write(item);
            lock.lock();
            --ActivityOf(item.kind).queued;
            lock.unlock();
        } else if (finish_requested_) {
            break;
        } else {
            lock.unlock();
        }
        WriteInOrder();
        if (std::chrono::steady_clock::now() - last_flush_ >= kFlushInterval) {
            Flush();
        }
    }

    int error = 0;
    {
        // No audio pin call encodes any more; the lock orders its last
        // encoding before the drain all the same.
        std::lock_guard<std::mutex> audio(audio_mutex_);
        error = writer_.Finish();
    }
    report_->SetFramesSkippedForRate(writer_.frames_skipped_for_rate());
    if (error < 0) {
        report_->RecordFailure(FailureReason(error, "cannot finish " + settings_.filename));
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An earlier failure keeps its place: finish_status_ changes only when finishing is the
        // first thing to go wrong.
        if (error < 0 && failure_ >= 0) {
            finish_status_ = kWriteFault;
        }
    }
    if (error >= 0) {
        sdk_log::Info("finished " + settings_.filename);
    }
    events_->Deliver(producer::kEventEncodingFinished);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    state_changed_.notify_all();
}

}  // namespace encsession
