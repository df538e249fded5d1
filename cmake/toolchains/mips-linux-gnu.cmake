# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 32-bit big-endian MIPS (o32).
set(KRB5_TARGET mips-linux-gnu)
set(KRB5_PROCESSOR mips)
set(KRB5_QEMU qemu-mips)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
