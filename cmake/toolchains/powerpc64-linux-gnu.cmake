# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 64-bit big-endian POWER (ELFv1).
set(KRB5_TARGET powerpc64-linux-gnu)
set(KRB5_PROCESSOR ppc64)
set(KRB5_QEMU qemu-ppc64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
