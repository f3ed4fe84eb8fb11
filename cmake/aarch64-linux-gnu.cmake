# Cross-builds for arm64 with Debian's aarch64-linux-gnu compilers against an unpacked arm64
# root (scripts/check-arm64.sh makes one). Test programs run under qemu-user.
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DQUIRE_SYSROOT=DIR ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT QUIRE_SYSROOT)
  message(FATAL_ERROR "QUIRE_SYSROOT must name the unpacked arm64 root")
endif()
# try_compile projects read this file again and need the root too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUIRE_SYSROOT)
set(CMAKE_SYSROOT ${QUIRE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH ${QUIRE_SYSROOT})
# Libraries, headers and packages only from the root; programs (tmux, sh) from this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the root's .pc files only and prefixes the paths they give with it.
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${QUIRE_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR}
  "${QUIRE_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${QUIRE_SYSROOT}/usr/lib/pkgconfig:${QUIRE_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# ctest, and the listing of test cases, run the arm64 programs through qemu with the root's
# loader and libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L ${QUIRE_SYSROOT})
