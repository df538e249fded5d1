# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 32-bit big-endian PowerPC built by clang, against the cross g++'s sysroot.
set(KRB5_TARGET powerpc-linux-gnu)
set(KRB5_PROCESSOR powerpc)
set(KRB5_QEMU qemu-ppc)
set(KRB5_COMPILER clang)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
