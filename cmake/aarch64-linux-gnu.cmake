# Cross-builds for 64-bit Arm Linux with Debian's cross toolchain and runs
# the built programs (tests, test discovery) under qemu's user-mode emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(RELAXBENCH_AARCH64_SYSROOT /usr/aarch64-linux-gnu)

# C too, for GoogleTest's project.
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries come from the cross sysroot and from Debian's multiarch packages
# for the target (libfoo:arm64, under /usr/lib/aarch64-linux-gnu), which the
# cross compiler searches as well.
set(CMAKE_FIND_ROOT_PATH ${RELAXBENCH_AARCH64_SYSROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The sysroot holds the target's dynamic loader and libraries.
find_program(RELAXBENCH_QEMU NAMES qemu-aarch64 qemu-aarch64-static NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${RELAXBENCH_QEMU} -L ${RELAXBENCH_AARCH64_SYSROOT})
