# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 32-bit Arm, soft-float (ARMv5TE).
set(KRB5_TARGET arm-linux-gnueabi)
set(KRB5_PROCESSOR arm)
set(KRB5_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
