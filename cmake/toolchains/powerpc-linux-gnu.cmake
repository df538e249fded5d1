# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 32-bit big-endian PowerPC, the reference target.
set(KRB5_TARGET powerpc-linux-gnu)
set(KRB5_PROCESSOR powerpc)
set(KRB5_QEMU qemu-ppc)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
