# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 32-bit PA-RISC, big-endian.
set(KRB5_TARGET hppa-linux-gnu)
set(KRB5_PROCESSOR hppa)
set(KRB5_QEMU qemu-hppa)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
