# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 32-bit little-endian MIPS (o32).
set(KRB5_TARGET mipsel-linux-gnu)
set(KRB5_PROCESSOR mipsel)
set(KRB5_QEMU qemu-mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
