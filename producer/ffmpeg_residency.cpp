/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "ffmpeg_residency.h"

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "sdk_log.h"

namespace encsession {

namespace {

// Marks the already loaded library that holds `symbol` as never to be
// unloaded; the handle is kept for good on purpose.
void KeepLibraryOf(const void* symbol) {
    Dl_info info{};
    if (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) {
        return;
    }
    if (dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) == nullptr) {
        sdk_log::Error(std::string("cannot keep ") + info.dli_fname + " loaded: " + dlerror());
    }
}

}  // namespace

void KeepFfmpegLoaded() {
    static const bool kept = [] {
        KeepLibraryOf(reinterpret_cast<const void*>(&avformat_version));
        KeepLibraryOf(reinterpret_cast<const void*>(&avcodec_version));
        KeepLibraryOf(reinterpret_cast<const void*>(&swscale_version));
        KeepLibraryOf(reinterpret_cast<const void*>(&swresample_version));
        KeepLibraryOf(reinterpret_cast<const void*>(&avutil_version));
        return true;
    }();
    (void)kept;
}

}  // namespace encsession
