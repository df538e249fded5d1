# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 64-bit little-endian Arm.
set(KRB5_TARGET aarch64-linux-gnu)
set(KRB5_PROCESSOR aarch64)
set(KRB5_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
