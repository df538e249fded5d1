/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* AddressSanitizer reads these at start-up in a sanitized program, before
 * ASAN_OPTIONS, which may still say otherwise; a plain build never calls
 * them. Its quarantine of freed memory (256 MiB by default) fills with the
 * C library's buffers of millions of lookups, and each of the fork tests'
 * forks copies it: an InnerChild row's driver held 416 MB, and took 51 s
 * on 2 cores; at 16 MiB, 52 MB and 15 s. A use after a free of the
 * library's would come within the same call. */
/* NOLINTNEXTLINE(bugprone-reserved-identifier) */
const char *__asan_default_options(void);
/* NOLINTNEXTLINE(bugprone-reserved-identifier) */
const char *__asan_default_options(void)
{
    return "quarantine_size_mb=16";
}
