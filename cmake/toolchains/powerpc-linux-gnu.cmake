# 32-bit big-endian PowerPC with Debian's cross compilers; programs built
# for it, tests included, run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(CMAKE_C_COMPILER powerpc-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc-linux-gnu-g++)

# Debian's cross compilers find their headers and libraries here by
# themselves; CMake's own searches must stay inside it too.
set(_krb5_ppc_root /usr/powerpc-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${_krb5_ppc_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc -L ${_krb5_ppc_root})
