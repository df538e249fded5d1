# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 32-bit little-endian MIPS32 release 6 (o32); qemu-mipsel takes an R6 processor from the ELF flags.
set(KRB5_TARGET mipsisa32r6el-linux-gnu)
set(KRB5_PROCESSOR mipsisa32r6el)
set(KRB5_QEMU qemu-mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
