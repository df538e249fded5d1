# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 64-bit SPARC (V9), big-endian.
set(KRB5_TARGET sparc64-linux-gnu)
set(KRB5_PROCESSOR sparc64)
set(KRB5_QEMU qemu-sparc64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
