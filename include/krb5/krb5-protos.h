/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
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
 * krb5_getportbyname - the port that the system's services database records
 * for service over proto (null: any protocol), in network byte order; or
 * default_port, unchanged, when it records none. context is never read and
 * may be null. Reports nothing, keeps errno, and is safe from many threads at
 * once; on Windows it needs no WSAStartup of the caller's. The full contract
 * is the manual page, krb5_getportbyname(3).
 */
KRB5_LIB_FUNCTION int KRB5_CALLCONV krb5_getportbyname(krb5_context context, const char *service,
                                                       const char *proto, int default_port);

#ifdef __cplusplus
}
#endif

#endif
