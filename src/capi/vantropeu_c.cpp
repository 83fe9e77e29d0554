/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The flat C interface: each function forwards to the CVantrope operation of
 * the same name, so results, last-error codes and traces are those of the
 * encoder object. The handle owns one CVantrope. No C++ exception may leave
 * the library into a C host, hence noexcept throughout.
 */
#include "vantropeu_c.h"

#include <new>

#include "vantropeu.h"

// A handle lives from VantropeCreate to VantropeDestroy, and it holds the encoder by value, so one
// allocation and one delete cover both. The functions keep no state of their own and judge no
// argument: values pass through unchanged, and the encoder's answer comes straight back. Apart
// from VantropeDestroy and VantropeGetFailureReason, a function that takes a handle needs one that
// is not null, because it reaches through it at once. The two lookups by error code need no
// handle.
struct VtEncoder {
    CVantrope encoder;
};

extern "C" {

// The nothrow form turns a failed allocation into null, which the host must test for before it
// uses the handle. It does not catch what the CVantrope constructor itself might throw; that would
// meet the noexcept and end the process.
VtEncoder* VANTROPEU_CDECL VantropeCreate(void) VANTROPEU_NOEXCEPT { return new (std::nothrow) VtEncoder; }

// Null is accepted, since deleting a null pointer does nothing. Otherwise the CVantrope destructor
// runs within this call and the handle is dead afterwards, so no thread may start another call on
// it or destroy it again.
void VANTROPEU_CDECL VantropeDestroy(VtEncoder* encoder) VANTROPEU_NOEXCEPT { delete encoder; }

int VANTROPEU_CDECL VantropeSetOutputPath(VtEncoder* encoder, const VtChar* path) VANTROPEU_NOEXCEPT {
    return encoder->encoder.SetOutputPath(path);
}

int VANTROPEU_CDECL VantropeSetVideoSize(VtEncoder* encoder, int width, int height) VANTROPEU_NOEXCEPT {
    return encoder->encoder.SetVideoSize(width, height);
}

void VANTROPEU_CDECL VantropeSetVideoFps(VtEncoder* encoder, float fps) VANTROPEU_NOEXCEPT {
    encoder->encoder.SetVideoFps(fps);
}

void VANTROPEU_CDECL VantropeSetAudiences(VtEncoder* encoder, const VtChar* name) VANTROPEU_NOEXCEPT {
    encoder->encoder.SetAudiences(name);
}

void VANTROPEU_CDECL VantropeSetPictureQuality(VtEncoder* encoder, const VtChar* name) VANTROPEU_NOEXCEPT {
    encoder->encoder.SetPictureQuality(name);
}

// The codec name is narrow text, unlike the output path and the audience and quality names, which
// are VtChar strings.
int VANTROPEU_CDECL VantropeSetVideoCodec(VtEncoder* encoder, const char* name) VANTROPEU_NOEXCEPT {
    return encoder->encoder.SetVideoCodec(name);
}

int VANTROPEU_CDECL VantropeSetPreviewHwnd(VtEncoder* encoder, VtWindow window) VANTROPEU_NOEXCEPT {
    return encoder->encoder.SetPreviewHwnd(window);
}

void VANTROPEU_CDECL VantropeEnablePreview(VtEncoder* encoder, int on) VANTROPEU_NOEXCEPT {
    encoder->encoder.EnablePreview(on);
}

int VANTROPEU_CDECL VantropePushAudioData(VtEncoder* encoder, const unsigned char* data, int size, int channels,
                                          int sample_rate) VANTROPEU_NOEXCEPT {
    return encoder->encoder.PushAudioData(data, size, channels, sample_rate);
}

int VANTROPEU_CDECL VantropePushVideoRGBData(VtEncoder* encoder, unsigned int width, unsigned int height,
                                             unsigned int stride, const unsigned char* data) VANTROPEU_NOEXCEPT {
    return encoder->encoder.PushVideoRGBData(width, height, stride, data);
}

// The planes go in the order Y, U, V, each followed by its own stride. U and V have the same
// types, so swapping them here would still compile.
int VANTROPEU_CDECL VantropePushVideoYUV420Data(VtEncoder* encoder, unsigned int width, unsigned int height,
                                                const unsigned char* y, unsigned int y_stride, const unsigned char* u,
                                                unsigned int u_stride, const unsigned char* v,
                                                unsigned int v_stride) VANTROPEU_NOEXCEPT {
    return encoder->encoder.PushVideoYUV420Data(width, height, y, y_stride, u, u_stride, v, v_stride);
}

int VANTROPEU_CDECL VantropeSetVideoFormat(VtEncoder* encoder, int format) VANTROPEU_NOEXCEPT {
    return encoder->encoder.SetVideoFormat(format);
}

int VANTROPEU_CDECL VantropeGetAudienceCount(VtEncoder* encoder) VANTROPEU_NOEXCEPT {
    return encoder->encoder.GetAudienceCount();
}

int VANTROPEU_CDECL VantropeGetAudienceInfo(VtEncoder* encoder, int index, VtAudienceInfo* info) VANTROPEU_NOEXCEPT {
    return encoder->encoder.GetAudienceInfo(index, info);
}

int VANTROPEU_CDECL VantropeGetCodedVideoSize(VtEncoder* encoder, const VtChar* audience, int width, int height,
                                              int* coded_width, int* coded_height) VANTROPEU_NOEXCEPT {
    return encoder->encoder.GetCodedVideoSize(audience, width, height, coded_width, coded_height);
}

void VANTROPEU_CDECL VantropeFlushAudio(VtEncoder* encoder) VANTROPEU_NOEXCEPT { encoder->encoder.FlushAudio(); }

void VANTROPEU_CDECL VantropeFlushVideo(VtEncoder* encoder) VANTROPEU_NOEXCEPT { encoder->encoder.FlushVideo(); }

int VANTROPEU_CDECL VantropeEncode(VtEncoder* encoder, int has_audio, VtEncodeCallback callback) VANTROPEU_NOEXCEPT {
    return encoder->encoder.Encode(has_audio, callback);
}

void VANTROPEU_CDECL VantropeStop(VtEncoder* encoder) VANTROPEU_NOEXCEPT { encoder->encoder.Stop(); }

int VANTROPEU_CDECL VantropeDetectEncodeDone(VtEncoder* encoder) VANTROPEU_NOEXCEPT {
    return encoder->encoder.DetectEncodeDone();
}

VtInt64 VANTROPEU_CDECL VantropeGetEncodedTimeStamp(VtEncoder* encoder) VANTROPEU_NOEXCEPT {
    return encoder->encoder.GetEncodedTimeStamp();
}

// A code made by error_code::Site carries 0xB003 in its low 16 bits and the site number above
// them, so site 5 reads as 0x0005B003.
unsigned int VANTROPEU_CDECL VantropeGetLastError(VtEncoder* encoder) VANTROPEU_NOEXCEPT {
    return encoder->encoder.GetLastError();
}

int VANTROPEU_CDECL VantropeWaitForVideoRoom(VtEncoder* encoder, unsigned int frames, unsigned int longest_ms,
                                             unsigned int* fill) VANTROPEU_NOEXCEPT {
    return encoder->encoder.WaitForVideoRoom(frames, longest_ms, fill);
}

int VANTROPEU_CDECL VantropeGetStatistics(VtEncoder* encoder, VtEncodeStatistics* statistics) VANTROPEU_NOEXCEPT {
    return encoder->encoder.GetStatistics(statistics);
}

unsigned int VANTROPEU_CDECL VantropeGetFailedStep(VtEncoder* encoder) VANTROPEU_NOEXCEPT {
    return encoder->encoder.GetFailedStep();
}

// The null test lets a host ask even after VantropeCreate has returned null. The answer is then
// null too, so the host must test it before printing.
const char* VANTROPEU_CDECL VantropeGetFailureReason(VtEncoder* encoder) VANTROPEU_NOEXCEPT {
    return encoder != nullptr ? encoder->encoder.GetFailureReason() : nullptr;
}

// Works from the code alone, so a host that saved the code from VantropeGetLastError can still
// look it up after VantropeDestroy.
const char* VANTROPEU_CDECL VantropeErrorText(unsigned int code) VANTROPEU_NOEXCEPT {
    return CVantrope::ErrorText(code);
}

const char* VANTROPEU_CDECL VantropeErrorStep(unsigned int code) VANTROPEU_NOEXCEPT {
    return CVantrope::ErrorStep(code);
}

}  // extern "C"
