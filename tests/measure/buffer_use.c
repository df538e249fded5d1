/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* buffer_use: the smallest buffer with which glibc's getservbyname_r finds
 * an entry, against the line's length and its aliases, for the bound that
 * the manual states. Rewrites the private database that
 * tests/with_services.sh lays over /etc/services (KRB5_TEST_SERVICES). */
#define _GNU_SOURCE
#include <errno.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char *database;

static void write_database(const char *content)
{
    FILE *f = fopen(database, "w");
    if (f == NULL || fputs(content, f) == EOF || fclose(f) != 0) {
        perror(database);
        exit(1);
    }
}

/* 1 found, 0 too small; exits on any other answer. */
static int fits(size_t len)
{
    struct servent entry, *found = NULL;
    char *buf = malloc(len);
    int rc = getservbyname_r("target", "tcp", &entry, buf, len, &found);
    free(buf);
    if (rc == ERANGE)
        return 0;
    if (rc != 0 || found == NULL) {
        fprintf(stderr, "buffer_use: no entry with %zu bytes (rc %d)\n", len, rc);
        exit(1);
    }
    return 1;
}

static size_t smallest_fit(void)
{
    size_t lo = 1, hi = (size_t)64 << 20; /* fits(hi), !fits(lo - 1) */
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (fits(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

/* "NAME 4444/tcp" and `aliases` aliases of `alias_len` bytes each, padded
 * with a trailing comment to at least `min_len` bytes, newline included. */
static char *entry_line(const char *name, size_t aliases, size_t alias_len, size_t min_len)
{
    size_t cap = 64 + aliases * (alias_len + 24) + min_len;
    char *line = malloc(cap);
    size_t n = (size_t)sprintf(line, "%s 4444/tcp", name);
    for (size_t i = 0; i < aliases; ++i) {
        line[n++] = ' ';
        size_t w = (size_t)sprintf(line + n, "a%zu", i);
        for (; w < alias_len; ++w)
            line[n + w] = 'x';
        n += w;
    }
    if (n + 1 < min_len) {
        strcpy(line + n, " #");
        n += 2;
        while (n + 1 < min_len)
            line[n++] = '#';
    }
    line[n++] = '\n';
    line[n] = '\0';
    return line;
}

/* What the buffer must hold, as measured, for a line of L bytes (its
 * newline counted): for an entry with A aliases, the line and a NUL rounded
 * up to a pointer's alignment, then A + 2 pointers (one per alias, the
 * list's null one, and one that glibc's parser keeps spare); for a comment,
 * the line and two bytes (its NUL and the reader's end marker). */
static size_t entry_needs(size_t line_len, size_t aliases)
{
    size_t p = sizeof(char *);
    return (line_len + 1 + p - 1) / p * p + (aliases + 2) * p;
}

static size_t comment_needs(size_t line_len)
{
    return line_len + 2;
}

static int differences;

static void report(const char *what, size_t line_len, size_t aliases, size_t formula)
{
    size_t needed = smallest_fit();
    printf("%-34s line %8zu B, %6zu aliases: smallest buffer %8zu B, formula %8zu B%s\n", what,
           line_len, aliases, needed, formula, needed == formula ? "" : "  DIFFERENT");
    differences += needed != formula;
}

int main(void)
{
    database = getenv("KRB5_TEST_SERVICES");
    if (database == NULL) {
        fprintf(stderr, "buffer_use: run under tests/with_services.sh\n");
        return 77;
    }
    printf("pointer size %zu B\n", sizeof(char *));
    static const size_t aliases[] = {0, 1, 2, 3, 10, 1000, 100000, 400000};
    static const size_t alias_lens[] = {3, 8, 20};
    for (size_t i = 0; i < sizeof aliases / sizeof *aliases; ++i) {
        for (size_t j = 0; j < sizeof alias_lens / sizeof *alias_lens; ++j) {
            /* Short lines padded across a pointer's alignment too. */
            for (size_t pad = 0; pad < (aliases[i] < 4 ? 8 : 1); pad += 3) {
                char *line = entry_line("target", aliases[i], alias_lens[j], 20 + pad);
                write_database(line);
                char what[64];
                snprintf(what, sizeof what, "the entry, aliases of %zu B", alias_lens[j]);
                report(what, strlen(line), aliases[i], entry_needs(strlen(line), aliases[i]));
                free(line);
            }
        }
    }
    /* A line before the match must fit too; the buffer holds one line at a
     * time, so the largest line up to the match decides. */
    static const size_t before_len[] = {1000, (size_t)2 << 20};
    char *target = entry_line("target", 2, 8, 0);
    for (size_t i = 0; i < sizeof before_len / sizeof *before_len; ++i) {
        char *comment = entry_line("#", 0, 1, before_len[i]);
        char *other = entry_line("other", 50000, 20, before_len[i]);
        char *both = malloc(strlen(other) + strlen(comment) + strlen(target) + 1);
        strcat(strcpy(both, comment), target);
        write_database(both);
        report("a comment line, then the entry", strlen(comment), 0,
               comment_needs(strlen(comment)));
        strcat(strcpy(both, other), target);
        write_database(both);
        report("another entry's line, then ours", strlen(other), 50000,
               entry_needs(strlen(other), 50000));
        free(comment), free(other), free(both);
    }
    free(target);
    return differences != 0;
}
