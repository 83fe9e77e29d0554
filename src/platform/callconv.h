/*
 * The calling convention of the producer SDK's interfaces and exports and of
 * thread procedures: the standard Windows convention on Windows, the
 * platform's default elsewhere.
 */
#ifndef VANTROPEU_PLATFORM_CALLCONV_H
#define VANTROPEU_PLATFORM_CALLCONV_H

#if defined(_WIN32)
#  define VT_STDCALL __stdcall
#  define VT_EXPORT extern "C" __declspec(dllexport)
#else
#  define VT_STDCALL
#  define VT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#endif
