# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 64-bit little-endian POWER (ELFv2).
set(KRB5_TARGET powerpc64le-linux-gnu)
set(KRB5_PROCESSOR ppc64le)
set(KRB5_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
