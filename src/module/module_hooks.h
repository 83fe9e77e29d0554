/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The library's load and unload hooks: the process-wide packet queues exist
 * from the loading of the library to its unloading.
 */
#ifndef VANTROPEU_MODULE_MODULE_HOOKS_H
#define VANTROPEU_MODULE_MODULE_HOOKS_H

namespace module_hooks {
void OnProcessAttach();
void OnProcessDetach();
}  // namespace module_hooks

#endif
