/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "quality_section.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ffmpeg_encoding.h"
#include "picture_quality.h"
#include "quality_contents.h"
#include "quality_encoders.h"
#include "timed_run.h"

namespace {

// Each name is looked up in the SDK's list; one that is absent or lacks a size or rate is tallied
// as a failure and the rest still run.
constexpr const char* kAudiences[] = {"isdn-96k", "dsl-256k", "broadband-512k", "broadband-1500k"};

// rv40 against ffmpeg's rv20: this lead on average, and never behind.
constexpr double kLeadOverRv20TargetDb = 2.0;
// Judged on the worst single case at equal bits, so one bad content cannot hide behind a good
// mean.
constexpr double kLeastLeadOverRv20Db = 0.0;
// Against x264's baseline, where x264 gains on rv20 by at least
// kX264GainsDb: at most this far behind on average.
constexpr double kX264GainsDb = 2.0;
constexpr double kBehindX264TargetDb = 1.5;

// The order is that of the table's columns, and the values index both kCoderNames and
// CaseResult::coded. kCoders is their count and must stay last.
enum Coder { kOursRv20, kOursRv40, kFfmpegRv20, kX264, kCoders };
constexpr const char* kCoderNames[kCoders] = {"ours rv20", "ours rv40", "ffmpeg rv20", "x264 baseline"};

// A comparison with a coder holds at equal bits only: within this part of
// the bytes our rv40 spent (ffmpeg's rv20 cannot come down to the rate of
// some contents even at its coarsest quantiser).
constexpr double kEqualBitsTolerance = 0.15;

// Code fills video, then Measure fills quality. A coder whose quality.ok is false has no figures
// to show, and its cell reads "not written".
struct Coded {
    CodedVideo video;
    PictureQuality quality;
};

// One row of the table: one content at one audience.
struct CaseResult {
    // Counted from the generated file. It sets the clip's length for the bit rate and is what each
    // coder's frame count is held against.
    int source_frames = 0;
    Coded coded[kCoders];
};

// Runs each command in turn; empty, or the first one's failure.
std::string RunAll(const std::vector<std::vector<std::string>>& commands) {
    // Stopping at the first failure keeps x264's second pass from running without the first's
    // statistics.
    for (const std::vector<std::string>& command : commands) {
        const TimedRun run = RunTimed(command);
        if (!run.ok) return run.failure;
    }
    return {};
}

// Codes source with commands into output.
bool Code(const std::vector<std::vector<std::string>>& commands, const std::string& output, Coded& coded,
          TargetTally& tally) {
    const std::string failure = RunAll(commands);
    if (!failure.empty()) {
        tally.Failure(failure);
        return false;
    }
    coded.video = ReadCodedVideo(output);
    if (!coded.video.ok) tally.Failure(coded.video.failure);
    return coded.video.ok;
}

// Measures a coded file against its source, then removes it.
bool Measure(const std::string& source, const std::string& output, double fps, Coded& coded, TargetTally& tally) {
    // Must come before the removal, which happens whether or not the measurement succeeded, so
    // coded files do not pile up in the scratch folder.
    coded.quality = MeasurePictureQuality(output, source, fps);
    std::filesystem::remove(output);
    if (!coded.quality.ok) tally.Failure(coded.quality.failure);
    return coded.quality.ok;
}

// output must be the path the commands write to. Each half tallies its own failure, so callers
// need not report again.
bool CodeAndMeasure(const std::vector<std::vector<std::string>>& commands, const std::string& source,
                    const std::string& output, double fps, Coded& coded, TargetTally& tally) {
    return Code(commands, output, coded, tally) && Measure(source, output, fps, coded, tally);
}

// ffmpeg's rv20 in one pass misses the bits it is given by as much as its
// buffer holds on a short clip: its rate is corrected by the bytes it gave
// until they are within kRateTolerance of the bytes aimed at.
constexpr double kRateTolerance = 0.05;
// Coding stops after this many tries even if the last is still outside the tolerance; AtEqualBits
// then decides whether the case counts for the leads.
constexpr int kRateAttempts = 4;

// target is a copy, so the corrected rate does not reach the one x264 is given. A file far from
// the wanted bytes is still a success here; false means a try failed.
bool CodeRv20AtBytes(const std::string& source, FfmpegTarget target, long long bytes, const std::string& output,
                     Coded& coded, TargetTally& tally) {
    for (int attempt = 0; attempt < kRateAttempts; ++attempt) {
        if (!Code({FfmpegRv20Command(source, target, output)}, output, coded, tally)) return false;
        // 100000 bytes wanted and 125000 given make 0.8, so a rate of 96000 becomes 76800 for the
        // next try.
        const double ratio = static_cast<double>(bytes) / static_cast<double>(coded.video.bytes);
        // Leaves before the rate changes, with output and coded both from this try.
        if (std::abs(ratio - 1) <= kRateTolerance) break;
        target.video_bps = static_cast<long long>(static_cast<double>(target.video_bps) * ratio);
    }
    return true;
}

// False when the source, either of our files or x264's fails. A failure of ffmpeg's rv20 is
// tallied but leaves the case standing, marked by its quality.ok.
bool RunCase(const QualitySettings& settings, const AudienceInfo& audience, FrameSize size, const Content& content,
             CaseResult& result, TargetTally& tally) {
    // Every file of the case begins with this stem, which is what the clean-up at the end goes by.
    const std::string stem = settings.folder + "/" + audience.name + "-" + content.name;
    const std::string source = stem + "-source.mkv";
    const std::string failure =
        GenerateSource(content, size.width, size.height, audience.max_fps, settings.seconds, source);
    if (!failure.empty()) {
        tally.Failure(failure);
        return false;
    }
    const double fps = audience.max_fps;
    result.source_frames = ReadCodedVideo(source).frames;
    // rv40 must be coded before ffmpeg's encoders, which take their rate and key distance from it.
    bool ok = CodeAndMeasure({RecorderCommand(settings.rv40_recorder, audience.name, source, stem + "-rv40.rm")},
                             source, stem + "-rv40.rm", fps, result.coded[kOursRv40], tally) &&
              CodeAndMeasure({RecorderCommand(settings.rv20_recorder, audience.name, source, stem + "-rv20.rm")},
                             source, stem + "-rv20.rm", fps, result.coded[kOursRv20], tally);
    if (ok) {
        // ffmpeg's encoders at the bits our rv40 file spent a second and
        // its key-frame distance.
        const CodedVideo& rv40 = result.coded[kOursRv40].video;
        FfmpegTarget target;
        // The clip lasts source_frames / fps seconds: 120000 bytes over 150 frames at 15 fps make
        // 96000 bit/s. Dividing by the source's frames, not rv40's, keeps the rate right if the
        // recorder drops some.
        target.video_bps = static_cast<long long>(static_cast<double>(rv40.bytes) * 8 * fps / result.source_frames);
        target.fps = fps;
        target.key_distance = result.coded[kOursRv40].video.longest_key_distance;
        // On the stem too, so that x264's log files go with the rest below.
        target.pass_log = stem + "-passes";
        // ffmpeg's rv20 cannot write every case (a frame of 64 KiB or more):
        // the others' figures still print.
        result.coded[kFfmpegRv20].quality.ok =
            CodeRv20AtBytes(source, target, rv40.bytes, stem + "-ffmpeg.rm", result.coded[kFfmpegRv20], tally) &&
            Measure(source, stem + "-ffmpeg.rm", fps, result.coded[kFfmpegRv20], tally);
        ok = CodeAndMeasure(X264Commands(source, target, stem + "-x264.mkv"), source, stem + "-x264.mkv", fps,
                            result.coded[kX264], tally);
    }
    // Reached after a failed coder as well, since failures above are only noted in ok. It removes
    // the source, the pass logs and any file left unmeasured; the closing "-" of the prefix ends
    // the content's name.
    for (const auto& entry : std::filesystem::directory_iterator(settings.folder)) {
        if (entry.path().filename().string().rfind(audience.name + "-" + content.name + "-", 0) == 0) {
            std::filesystem::remove(entry.path());
        }
    }
    return ok;
}

// Positive when our rv40 is the better: 38.2 dB against 36.0 gives 2.2.
double Lead(const CaseResult& result, Coder over) {
    return result.coded[kOursRv40].quality.psnr_db - result.coded[over].quality.psnr_db;
}

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (const double value : values) sum += value;
    // An empty list gives 0 rather than 0/0. A caller judging a target must test for empty first,
    // or that 0 would pass for a measured figure.
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// The widths must match PrintRow's: three figures of 8, 7 and 7 with two spaces fill the 24 of a
// coder's name.
void PrintHeader() {
    std::printf("  %-16s %-9s %-11s", "audience", "content", "size @fps");
    for (const char* name : kCoderNames) std::printf(" | %-24s", name);
    std::printf(" | %-7s %-7s\n", "rv40 -", "rv40 -");
    std::printf("  %-16s %-9s %-11s", "", "", "");
    for (int coder = 0; coder < kCoders; ++coder) std::printf(" | %8s %7s %7s", "bytes", "PSNR dB", "SSIM");
    std::printf(" | %-7s %-7s\n", "ff rv20", "x264");
}

// How far `coder` spent from our rv40's bytes, as a part of them.
double BytesOff(const CaseResult& result, int coder) {
    const double rv40 = static_cast<double>(result.coded[kOursRv40].video.bytes);
    // 112000 bytes against rv40's 100000 give 0.12, and 84000 give -0.16. Without rv40 bytes it
    // gives 0 instead of dividing by zero.
    return rv40 > 0 ? static_cast<double>(result.coded[coder].video.bytes) / rv40 - 1.0 : 0.0;
}

// The tolerance holds both ways: of those two, 0.12 is within 0.15 and -0.16 is not.
bool AtEqualBits(const CaseResult& result, int coder) {
    return std::abs(BytesOff(result, coder)) <= kEqualBitsTolerance;
}

// Called for cases where RunCase returned true, so our two coders and x264 have figures; ffmpeg's
// rv20 may not.
void PrintRow(const AudienceInfo& audience, FrameSize size, const Content& content, const CaseResult& result) {
    char shape[32];
    std::snprintf(shape, sizeof shape, "%dx%d@%g", size.width, size.height, audience.max_fps);
    std::printf("  %-16s %-9s %-11s", audience.name.c_str(), content.name, shape);
    for (const Coded& coded : result.coded) {
        if (coded.quality.ok) {
            std::printf(" | %8lld %7.2f %7.4f", coded.video.bytes, coded.quality.psnr_db, coded.quality.ssim);
        } else {
            // As wide as the three figures it replaces, to keep later columns in line.
            std::printf(" | %24s", "not written");
        }
    }
    if (result.coded[kFfmpegRv20].quality.ok) {
        std::printf(" | %+7.2f", Lead(result, kFfmpegRv20));
    } else {
        std::printf(" | %7s", "-");
    }
    // Needs no test like the one above, as a case without x264's figures is not printed.
    std::printf(" %+7.2f\n", Lead(result, kX264));
    // Every coder must give every picture for the pairing by order to hold.
    for (int coder = 0; coder < kCoders; ++coder) {
        const int frames = result.coded[coder].video.frames;
        if (!result.coded[coder].quality.ok) continue;
        // One frame more than the source is let pass without a note.
        if (frames < result.source_frames || frames > result.source_frames + 1) {
            std::printf("    note: %s gave %d frames for %d\n", kCoderNames[coder], frames, result.source_frames);
        }
    }
    // Our own rv20 is not checked, as no lead is taken over it. The row above still shows the lead
    // of a case noted here; PrintSummary leaves it out.
    for (const int coder : {kFfmpegRv20, kX264}) {
        if (result.coded[coder].quality.ok && !AtEqualBits(result, coder)) {
            std::printf("    note: %s spent %+.0f %% of rv40's bytes: not at equal bits, left out of its leads\n",
                        kCoderNames[coder], 100.0 * BytesOff(result, coder));
        }
    }
    // A case takes long to code, so its row is shown at once even when the output goes to a pipe
    // or file.
    std::fflush(stdout);
}

// Expects cases in which every coder was measured. The coders' averages take in all of them, the
// leads just those at equal bits.
void PrintSummary(const std::vector<CaseResult>& results, TargetTally& tally) {
    if (results.empty()) return;
    // 38 is the width of the three leading columns, 16, 9 and 11, with their two spaces.
    std::printf("  %-38s", ("average of " + std::to_string(results.size())).c_str());
    for (int coder = 0; coder < kCoders; ++coder) {
        std::vector<double> bytes, psnr, ssim;
        for (const CaseResult& result : results) {
            bytes.push_back(static_cast<double>(result.coded[coder].video.bytes));
            psnr.push_back(result.coded[coder].quality.psnr_db);
            ssim.push_back(result.coded[coder].quality.ssim);
        }
        std::printf(" | %8.0f %7.2f %7.4f", Mean(bytes), Mean(psnr), Mean(ssim));
    }
    // Each list has its own cases: a lead needs its one coder at equal bits, while behind_x264
    // needs both, as it also compares x264 with ffmpeg's rv20.
    std::vector<double> over_rv20, behind_x264;
    std::vector<double> all_x264;
    for (const CaseResult& result : results) {
        const bool rv20_equal = AtEqualBits(result, kFfmpegRv20);
        const bool x264_equal = AtEqualBits(result, kX264);
        if (rv20_equal) over_rv20.push_back(Lead(result, kFfmpegRv20));
        if (x264_equal) all_x264.push_back(Lead(result, kX264));
        if (!rv20_equal || !x264_equal) continue;
        const double x264_gain = result.coded[kX264].quality.psnr_db - result.coded[kFfmpegRv20].quality.psnr_db;
        // The sign is turned, so a positive figure means behind. With rv40 at 37.0 dB, x264 at
        // 38.0 and rv20 at 35.5, x264 gains 2.5, the case counts, and rv40 is 1.0 behind.
        if (x264_gain >= kX264GainsDb) behind_x264.push_back(-Lead(result, kX264));
    }
    std::printf(" | %+7.2f %+7.2f\n\n", Mean(over_rv20), Mean(all_x264));
    char target[32];
    std::snprintf(target, sizeof target, ">= %.1f dB", kLeadOverRv20TargetDb);
    // With no case to judge, a line is printed but no row goes to the tally, so the 0 that Mean
    // gives is not taken for a result.
    if (over_rv20.empty()) {
        std::printf("  %-48s %10s      target %-10s none at equal bits\n", "rv40 over ffmpeg rv20, mean PSNR lead", "-",
                    target);
    } else {
        tally.Row("rv40 over ffmpeg rv20, mean PSNR lead (" + std::to_string(over_rv20.size()) + ")", Mean(over_rv20),
                  "dB", target, Mean(over_rv20) >= kLeadOverRv20TargetDb);
        // min_element needs at least one value, which the branch above ensures.
        const double least = *std::min_element(over_rv20.begin(), over_rv20.end());
        std::snprintf(target, sizeof target, ">= %.1f dB", kLeastLeadOverRv20Db);
        tally.Row("rv40 over ffmpeg rv20, least PSNR lead", least, "dB", target, least >= kLeastLeadOverRv20Db);
    }
    char figure[96];
    // The count in brackets tells how many cases the mean rests on; it can be far fewer than the
    // table's rows.
    std::snprintf(figure, sizeof figure, "rv40 behind x264, mean where x264 gains >= %.0f dB (%zu)", kX264GainsDb,
                  behind_x264.size());
    std::snprintf(target, sizeof target, "<= %.1f dB", kBehindX264TargetDb);
    if (behind_x264.empty()) {
        std::printf("  %-48s %10s      target %-10s none to judge\n", figure, "-", target);
    } else {
        // A negative mean, rv40 ahead of x264, passes as well.
        tally.Row(figure, Mean(behind_x264), "dB", target, Mean(behind_x264) <= kBehindX264TargetDb);
    }
}

}  // namespace

void RunQualityBenchmark(const QualitySettings& settings, TargetTally& tally) {
    // The 5 % and the encoders' options are written out by hand here, so a change to
    // kRateTolerance or to the encoder lists must be made in this text too.
    std::printf("quality: %g s of each content at each audience's coded size and frame rate; ffmpeg's rv20\n"
                "(-mbd rd -trellis 1, one pass with a buffer, its rate corrected until its bytes are within\n"
                "5 %% of rv40's) and x264 (-profile:v baseline -preset medium,\n"
                "two passes) at the bits a second our rv40 file spent and its longest key-frame distance;\n"
                "bytes are the video packets' payload; PSNR (Y, U and V) and SSIM of each source frame against\n"
                "the picture shown at its time (a frame left out: the one before), up to the source's end\n",
                settings.seconds);
    PrintHeader();
    std::fflush(stdout);
    std::vector<CaseResult> results;
    for (const char* name : kAudiences) {
        const AudienceInfo* audience = settings.audiences.Find(name);
        // The null test must come first, since the others read through the pointer. The rate has
        // to be above zero because sources are generated at it and bit rates worked out from it.
        if (audience == nullptr || audience->max_fps <= 0 || !audience->HasSizeCap()) {
            tally.Failure(std::string("the producer SDK states no size and rate for the audience ") + name);
            continue;
        }
        // Asked once per audience, and all its contents are generated at this size.
        const FrameSize size = AskCodedSize(name, audience->max_width, audience->max_height).size;
        for (const Content& content : QualityContents()) {
            CaseResult result;
            // The failure is already tallied, so the case just gets no row and the next one runs.
            if (!RunCase(settings, *audience, size, content, result, tally)) continue;
            PrintRow(*audience, size, content, result);
            // The averages are over the cases every coder wrote; the leads
            // over those at equal bits.
            if (result.coded[kFfmpegRv20].quality.ok) results.push_back(result);
        }
    }
    PrintSummary(results, tally);
}
