/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The library's load and unload hooks on POSIX: run by the loader when the
 * shared library is mapped and unmapped, before and after any encoder object. */
#include "../module_hooks.h"

namespace {

__attribute__((constructor)) void OnLibraryLoad() { module_hooks::OnProcessAttach(); }
__attribute__((destructor)) void OnLibraryUnload() { module_hooks::OnProcessDetach(); }

}  // namespace
