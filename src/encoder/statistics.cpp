/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * GetStatistics: what the feed counted and measured (feed_statistics.h) and
 * the two time lines, gathered into the host's struct as far as its size
 * holds. Every value is read whole from fields that other threads write, so
 * any thread may ask at any time the object exists.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "../../include/vantropeu.h"
#include "../base/error_codes.h"
#include "../base/inside_calls.h"
#include "../base/shared_field.h"
#include "../base/trace.h"
#include "../feed/feed_statistics.h"

// The first version's layout is fixed for good: later fields go after it.
static_assert(offsetof(VtEncodeStatistics, video_frames_in_file) == VANTROPEU_STATISTICS_FIRST_SIZE);
static_assert(offsetof(VtEncodeStatistics, video_drift_against_audio_ms_per_hour) == 208);

namespace {

struct StreamFigures {
    long long pushed, sent, refused, dropped, left_out;
    unsigned int fill, highest_fill;
    long long push_wait_us, writer_wait_us;
    feed::PushRate::Reading rate;
};

// Each value is read after those that follow from it, so that one reading
// never counts more sent than pushed, more left out than sent, nor a fill
// above the highest.
StreamFigures Read(const feed::StreamCounters& counts, std::int64_t now_us) {
    StreamFigures figures{};
    figures.left_out = counts.left_out.load();
    figures.sent = counts.sent.load();
    figures.dropped = counts.dropped.load();
    figures.refused = counts.refused.load();
    figures.pushed = counts.pushed.load();
    figures.fill = counts.fill.load();
    figures.highest_fill = counts.highest_fill.load();
    figures.push_wait_us = counts.push_wait.TotalUs(now_us);
    figures.writer_wait_us = counts.writer_wait.TotalUs(now_us);
    figures.rate = counts.rate.Read();
    return figures;
}

}  // namespace

int CVantrope::GetStatistics(VtEncodeStatistics* statistics) {
    const inside_calls::InsideCall call(m_calls_inside, m_destroying, m_room_signal);
    if (statistics == nullptr || statistics->size < VANTROPEU_STATISTICS_FIRST_SIZE) {
        shared::Store(m_last_error, error_code::kStatisticsSize);
        trace::Format(260, "GetStatistics refused: a struct of %u bytes, the first version has %u",
                      statistics != nullptr ? statistics->size : 0u, VANTROPEU_STATISTICS_FIRST_SIZE);
        return 0;
    }
    const std::int64_t now_us = feed::NowUs(m_statistics->clock);
    const StreamFigures video = Read(m_statistics->video, now_us);
    const StreamFigures audio = Read(m_statistics->audio, now_us);
    const bool with_audio = shared::Load(m_has_audio) != 0;
    const long long video_time_us = shared::Load(m_pts_video_last);
    const long long audio_time_us = shared::Load(m_pts_audio_last);
    const double bytes_per_sample = static_cast<double>(m_audio_channels) * 2.0;

    VtEncodeStatistics all{};
    all.size = statistics->size;
    all.video_frames_pushed = video.pushed;
    all.video_frames_sent = video.sent;
    all.video_frames_refused = video.refused;
    all.video_frames_dropped = video.dropped + video.left_out;
    all.audio_bytes_pushed = audio.pushed;
    all.audio_bytes_sent = audio.sent;
    all.audio_bytes_refused = audio.refused;
    all.audio_bytes_dropped = audio.dropped + audio.left_out;
    all.video_queue_fill = video.fill;
    all.video_queue_highest_fill = video.highest_fill;
    all.audio_queue_fill = audio.fill;
    all.audio_queue_highest_fill = audio.highest_fill;
    all.video_writer_wait_us = video.writer_wait_us;
    all.audio_writer_wait_us = audio.writer_wait_us;
    all.video_push_wait_us = video.push_wait_us;
    all.audio_push_wait_us = audio.push_wait_us;
    all.video_media_time_us = video_time_us;
    all.audio_media_time_us = audio_time_us;
    all.av_skew_us = with_audio ? video_time_us - audio_time_us : 0;
    all.video_rate_span_us = video.rate.span_us;
    all.audio_rate_span_us = audio.rate.span_us;
    all.video_declared_fps = shared::Load(m_video_fps);
    all.video_measured_fps = video.rate.units_per_second;
    all.audio_declared_sample_rate = m_sample_rate;
    all.audio_measured_sample_rate = audio.rate.units_per_second / bytes_per_sample;
    all.video_drift_ms_per_hour = feed::DriftMsPerHour(video.rate);
    all.audio_drift_ms_per_hour = feed::DriftMsPerHour(audio.rate);
    all.video_drift_against_audio_ms_per_hour = feed::DriftMsPerHour(video.rate, audio.rate);
    // What the SDK took and did not leave out; it says so once its job has finished.
    all.video_frames_in_file = video.sent - video.left_out;
    all.video_frames_skipped_for_rate = video.left_out;
    all.audio_bytes_in_file = audio.sent - audio.left_out;
    all.audio_bytes_left_out = audio.left_out;

    // A newer host's larger struct keeps what lies beyond ours.
    const std::size_t filled = std::min<std::size_t>(statistics->size, sizeof all);
    std::memcpy(statistics, &all, filled);
    return static_cast<int>(filled);
}
