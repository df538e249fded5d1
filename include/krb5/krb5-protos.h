/* SPDX-License-Identifier: MIT */
/* Prototypes of the functions the Kerberos V5 library exports. */
#ifndef KRB5_KRB5_PROTOS_H
#define KRB5_KRB5_PROTOS_H

/* Repeated from <krb5/krb5.h> so that this header stands on its own; the
 * guard keeps C99, which forbids a second typedef, happy. */
#ifndef KRB5_CONTEXT_DECLARED
#define KRB5_CONTEXT_DECLARED
typedef struct krb5_context_data *krb5_context;
#endif

/* The calling convention of the exported functions: the platform's C one.
 * On Windows it is named, __cdecl, so that a program compiled with another
 * default convention (/Gz, /Gr, /Gv) still calls them right. */
#ifndef KRB5_CALLCONV
#ifdef _WIN32
#define KRB5_CALLCONV __cdecl
#else
#define KRB5_CALLCONV
#endif
#endif

/* On Windows the DLL exports the functions and its users import them; a
 * program linking the static library defines KRB5_STATIC (the CMake target
 * and krb5.pc do so), and CMake's build of the DLL itself krb5_EXPORTS. */
#ifndef KRB5_LIB_FUNCTION
#if defined(_WIN32) && defined(KRB5_STATIC)
#define KRB5_LIB_FUNCTION
#elif defined(_WIN32) && defined(krb5_EXPORTS)
#define KRB5_LIB_FUNCTION __declspec(dllexport)
#elif defined(_WIN32)
#define KRB5_LIB_FUNCTION __declspec(dllimport)
#elif defined(__GNUC__) || defined(__clang__)
#define KRB5_LIB_FUNCTION __attribute__((visibility("default")))
#else
#define KRB5_LIB_FUNCTION
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * krb5_getportbyname - port of a named service from the system's services
 * database.
 *
 * context       the caller's library context; never read, may be null.
 * service       NUL-terminated service name or alias, matched exactly (no
 *               case folding, no trimming, digits are not read as a port).
 *               A null pointer yields default_port.
 * proto         NUL-terminated protocol name such as "tcp" or "udp", or null
 *               to accept the entry the system picks for any protocol.
 * default_port  returned unchanged, without any conversion or range check,
 *               when the database has no entry for the pair.
 *
 * Returns the entry's port in network byte order, as the services database
 * gives it. Pass default_port in network byte order too, htons(88) for
 * example, so that a hit and a miss agree; convert the result with ntohs().
 * Nothing is reported besides the port: no error, no message.
 *
 * No state and no cache: every call asks the database afresh. Safe to call
 * from many threads at once, each call getting the port of its own query.
 * Not a cancellation point: a cancel that arrives during the call takes
 * effect at the caller's next cancellation point, so a cancelled thread
 * leaks nothing.
 * On a C library without getservbyname_r the library serialises its own
 * calls to getservbyname; other code in the process calling getservbyname
 * at the same time can then still overwrite the entry before it is read,
 * which is that C library's limit.
 * On Windows the caller needs no WSAStartup of its own: the call starts
 * Winsock for itself and leaves the caller's WSAStartup count and
 * WSAGetLastError() as they were. How names match is Winsock's own there
 * (wine, for one, ignores case).
 */
KRB5_LIB_FUNCTION int KRB5_CALLCONV krb5_getportbyname(krb5_context context,
                                                       const char *service,
                                                       const char *proto,
                                                       int default_port);

#ifdef __cplusplus
}
#endif

#endif
