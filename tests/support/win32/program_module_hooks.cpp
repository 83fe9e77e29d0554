/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The test program links the library's core, not the DLL, so no DllMain runs
 * for it. This object stands in for the load and unload hooks: the
 * process-wide queues exist before the first test and go at exit.
 */
#include "module/module_hooks.h"

namespace {

struct ProgramModuleHooks {
    ProgramModuleHooks() { module_hooks::OnProcessAttach(); }
    ~ProgramModuleHooks() { module_hooks::OnProcessDetach(); }
    ProgramModuleHooks(const ProgramModuleHooks&) = delete;
    ProgramModuleHooks& operator=(const ProgramModuleHooks&) = delete;
};

ProgramModuleHooks g_program_module_hooks;

}  // namespace
