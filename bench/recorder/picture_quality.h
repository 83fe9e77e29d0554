/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * A coded file's pictures against their source, by ffmpeg's psnr and ssim
 * filters, each source frame against the coded picture shown at its time:
 * the source is stamped by its frames' order, N / fps, and each coded
 * picture by its time rounded to a source frame, since the filters pair by
 * time and a RealMedia file's millisecond stamps against a 1/12 s source
 * would pair every third frame with the wrong one. The comparison ends
 * with the shorter input.
 */
#ifndef VANTROPEU_BENCH_RECORDER_PICTURE_QUALITY_H
#define VANTROPEU_BENCH_RECORDER_PICTURE_QUALITY_H

#include <string>

struct PictureQuality {
    bool ok = false;
    std::string failure;
    double psnr_db = 0;  // over Y, U and V, from their mean squared error over every frame
    double ssim = 0;     // over Y, U and V
};

PictureQuality MeasurePictureQuality(const std::string& coded, const std::string& source, double fps);

#endif
