/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Last-error codes: low 16 bits 0xB003, high 16 bits a site number that
 * differs for each failure site. Nothing but construction clears the field.
 * The codes, their steps and meanings are listed once, in failures.def;
 * here they become the named constants that the sites store.
 */
#ifndef VANTROPEU_BASE_ERROR_CODES_H
#define VANTROPEU_BASE_ERROR_CODES_H

namespace error_code {

constexpr unsigned int Site(unsigned int number) { return (number << 16) | 0xB003u; }

#define VANTROPEU_FAILURE(name, site, step, meaning) constexpr unsigned int name = Site(site);
#include "failures.def"
#undef VANTROPEU_FAILURE

}  // namespace error_code

#endif
