# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The krb5 project contributors
# 64-bit big-endian IBM Z.
set(KRB5_TARGET s390x-linux-gnu)
set(KRB5_PROCESSOR s390x)
set(KRB5_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
