/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "picture_quality.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "child_process.h"

namespace {

constexpr auto kLongestMeasure = std::chrono::minutes(10);

// The number after the last occurrence of key in text, or false.
bool NumberAfter(const std::string& text, const std::string& key, double* value) {
    const size_t at = text.rfind(key);
    if (at == std::string::npos) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str() + at + key.size(), &end);
    return end != text.c_str() + at + key.size();
}

}  // namespace

PictureQuality MeasurePictureQuality(const std::string& coded, const std::string& source, double fps) {
    // The source's frames are stamped by their order, the coded file's by
    // their own time rounded to the source's frame: a picture the coder
    // left out is compared as the one a player shows in its place.
    char source_stamp[64], coded_stamp[64];
    std::snprintf(source_stamp, sizeof source_stamp, "setpts=N/(%g*TB)", fps);
    std::snprintf(coded_stamp, sizeof coded_stamp, "setpts='round(T*%g)/(%g*TB)'", fps, fps);
    const std::string graph = std::string("[0:v]") + source_stamp + ",split[s1][s2];[1:v]" + coded_stamp +
                              ",split[c1][c2];[s1][c1]psnr=shortest=1;[s2][c2]ssim=shortest=1";
    // The filters print their averages at the info level.
    ChildProcess child({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "info", "-i", source, "-i", coded,
                        "-filter_complex", graph, "-f", "null", "-"});
    PictureQuality quality;
    if (!child.Started() || !child.Wait(kLongestMeasure) || child.ExitStatus() != 0) {
        quality.failure = "ffmpeg cannot compare " + coded + " with its source: " + child.Stderr();
        return quality;
    }
    const std::string printed = child.Stderr();
    quality.ok = NumberAfter(printed, " average:", &quality.psnr_db) && NumberAfter(printed, " All:", &quality.ssim);
    if (!quality.ok) quality.failure = "ffmpeg printed no PSNR or SSIM for " + coded;
    return quality;
}
