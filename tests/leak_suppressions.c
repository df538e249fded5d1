/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* LeakSanitizer reads these at start-up in a sanitized program, and a plain
 * build never calls them. libnss-db loses some bytes at every query (its
 * own, seen without this library too); nothing of the library's is named. */
/* NOLINTNEXTLINE(bugprone-reserved-identifier) */
const char *__lsan_default_suppressions(void);
/* NOLINTNEXTLINE(bugprone-reserved-identifier) */
const char *__lsan_default_suppressions(void)
{
    return "leak:libnss_db\n";
}
