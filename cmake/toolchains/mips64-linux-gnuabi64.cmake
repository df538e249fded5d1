# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 64-bit big-endian MIPS (n64).
set(KRB5_TARGET mips64-linux-gnuabi64)
set(KRB5_PROCESSOR mips64)
set(KRB5_QEMU qemu-mips64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
