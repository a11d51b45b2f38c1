# Cross build for 64-bit Arm Linux with Debian's aarch64-linux-gnu toolchain
# (g++-aarch64-linux-gnu) and the arm64 builds of our dependencies from
# Debian multiarch (dpkg --add-architecture arm64; apt-get install <pkg>:arm64).
#
# Programs the build runs are the host's (protoc, python3); the protoc
# plugin comes from a native build (VAXO_HOST_TOOLS, see cmake/vaxo_proto.cmake).
# Tests run under qemu-user: ctest and gtest discovery prefix the emulator.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
#         -DVAXO_HOST_TOOLS=build/host
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Headers are shared by all architectures under /usr/include; libraries and
# CMake package files are found under the multiarch directories only.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The emulator loads programs with the loader and C library of the arm64
# packages (libc6:arm64, under /lib), which also find the arm64 libraries of
# multiarch; the cross toolchain's own copy (/usr/aarch64-linux-gnu) may be
# of another release, and its loader with that C library hangs in thread
# creation. Without libc6:arm64 it is the only one there is.
find_program(VAXO_QEMU_AARCH64 qemu-aarch64 REQUIRED)
if(EXISTS /lib/ld-linux-aarch64.so.1)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VAXO_QEMU_AARCH64} -L /)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VAXO_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
