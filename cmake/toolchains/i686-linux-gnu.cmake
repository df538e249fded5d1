# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 32-bit x86, run natively through the sysroot's loader (qemu-i386 hangs on pthread_create).
set(KRB5_TARGET i686-linux-gnu)
set(KRB5_PROCESSOR i686)
set(KRB5_LOADER ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
