/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * What the test SDK module reports to, and reads from, the record library.
 * Not for tests: they use fake_sdk_control.h.
 */
#ifndef VANTROPEU_TESTS_FAKESDK_FAKE_SDK_INTERNAL_H
#define VANTROPEU_TESTS_FAKESDK_FAKE_SDK_INTERNAL_H

#include "fake_sdk_control.h"

/* Logs `text`; returns 1 and sets *status when a failure rule hits it. */
FAKESDK_API int FakeSdkInternalCall(const char* text, const char* operation, int32_t* status);
FAKESDK_API void FakeSdkInternalObject(const char* kind, int delta);
/* Records an accepted sample of `pin` with its bytes (sample->size of them). */
FAKESDK_API void FakeSdkInternalSample(int pin, const FakeSample* sample, const unsigned char* bytes);
/* Returns once samples are not held back (FakeSdkHoldSamples). */
FAKESDK_API void FakeSdkInternalAwaitHold(void);
FAKESDK_API void FakeSdkInternalModuleLoaded(int loaded);
FAKESDK_API void FakeSdkInternalAccessPath(const char* block, int length, const char* directory);

typedef int (*FakeSdkFireHook)(int32_t event);
FAKESDK_API void FakeSdkInternalSetFireHook(FakeSdkFireHook hook);

typedef struct FakeSdkSettings {
    int auto_started;
    int auto_finished;
    int started_delay_ms;
    int finished_delay_ms;
    int encode_delay_ms;
    int coded_size_multiple;
} FakeSdkSettings;
FAKESDK_API void FakeSdkInternalSettings(FakeSdkSettings* out);

/* Copies text number `index` into out (size bytes); returns the count of texts. */
FAKESDK_API int FakeSdkInternalAudience(int index, char* out, int size);
FAKESDK_API int FakeSdkInternalStreamType(int index, char* out, int size);
/* Property `index` of those set with FakeSdkSetStreamFlag or
 * FakeSdkSetStreamString: returns their count; fills the rest while index
 * is in range (is_string 0: `flag` holds the value, 1: `text`). */
typedef struct FakeStreamProperty {
    int audience;
    int stream;
    char name[64];
    int is_string;
    int32_t flag;
    char text[256];
} FakeStreamProperty;
FAKESDK_API int FakeSdkInternalStreamProperty(int index, FakeStreamProperty* out);
/* 1 and the value when an override is set for kind and name. */
FAKESDK_API int FakeSdkInternalDefaultFlag(const char* kind, const char* name, int32_t* value);
FAKESDK_API int FakeSdkInternalDefaultString(const char* kind, const char* name, char* out, int size);

#endif
