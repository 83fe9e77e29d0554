/*
 * Vantropeu's shared definitions for the C++ header (vantropeu.h) and the C
 * header (vantropeu_c.h): the export macros, the calling conventions, the
 * text and window types, and the two callback types. Pure C.
 */
#ifndef VANTROPEU_TYPES_H
#define VANTROPEU_TYPES_H

#if defined(_WIN32)
#  include <stddef.h> /* wchar_t in C */
#  if defined(VANTROPEU_BUILDING)
#    define VANTROPEU_API __declspec(dllexport)
#  else
#    define VANTROPEU_API __declspec(dllimport)
#  endif
#  define VANTROPEU_STDCALL __stdcall
#  define VANTROPEU_CDECL __cdecl
typedef wchar_t VtChar;         /* UTF-16 text */
typedef void* VtWindow;         /* HWND */
#else
#  define VANTROPEU_API __attribute__((visibility("default")))
#  define VANTROPEU_STDCALL
#  define VANTROPEU_CDECL
#  if defined(__cplusplus) && __cplusplus >= 201103L
typedef char16_t VtChar;        /* UTF-16 text */
#  else
typedef unsigned short VtChar;  /* UTF-16 text, the same units as char16_t */
#  endif
typedef unsigned long VtWindow; /* X11 Window */
#endif

/* Signed 64-bit integer; C89 has no name of its own for it. */
#if defined(_MSC_VER) && !defined(__cplusplus)
typedef __int64 VtInt64;
#elif defined(__GNUC__)
__extension__ typedef long long VtInt64;
#else
typedef long long VtInt64;
#endif

/* Encode's callback: accepted and never called. */
typedef int(VANTROPEU_STDCALL* VtEncodeCallback)(int, VtInt64, unsigned int);

/* Receives every trace text of the library; context is the listener's own. */
typedef void(VANTROPEU_CDECL* VtTraceListener)(const VtChar* text, void* context);

#endif /* VANTROPEU_TYPES_H */
