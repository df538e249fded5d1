# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 64-bit RISC-V (RV64GC), little-endian.
set(KRB5_TARGET riscv64-linux-gnu)
set(KRB5_PROCESSOR riscv64)
set(KRB5_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
