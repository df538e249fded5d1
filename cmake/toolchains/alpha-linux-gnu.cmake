# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 64-bit Alpha, little-endian.
set(KRB5_TARGET alpha-linux-gnu)
set(KRB5_PROCESSOR alpha)
set(KRB5_QEMU qemu-alpha)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
