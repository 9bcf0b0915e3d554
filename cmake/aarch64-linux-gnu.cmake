# Cross-compiles for 64-bit ARM Linux with Debian's cross toolchain
# (g++-aarch64-linux-gnu, libc6-dev-arm64-cross). Programs built here run
# on this machine under qemu-user: it is CMake's emulator for the tests
# that start a target program, and test_support's launcher for the rest
# (see docs/arm64.md).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(UNIFORM_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${UNIFORM_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${UNIFORM_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${UNIFORM_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L: the target's dynamic loader and libraries, where the cross packages
# put them.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${UNIFORM_CROSS_TRIPLET})
