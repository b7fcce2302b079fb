# Release archives with CPack: the programs, README.md and LICENSE (and the
# man pages on Linux) and the C library (component c_library: on Linux the
# shared and static libraries, the header, bitstring.pc and the CMake
# package; on Windows bitstring.dll, its import libraries, bitstring.def,
# the header and the CMake package), without the C++ core's static library;
# a .tar.gz and a Debian package on Linux and a .zip for Windows.
# Made by scripts/release.sh (cpack in each build directory).
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(BITSTRING_PLATFORM windows-x86_64)
  set(CPACK_COMPONENTS_ALL tools docs c_library)
else()
  set(CPACK_GENERATOR TGZ)
  set(BITSTRING_PLATFORM linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_COMPONENTS_ALL tools archive_docs c_library)  # archive_docs: README.md and LICENSE at the top
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(APPEND CPACK_GENERATOR DEB)  # its own component, see cmake/cpack-generators.cmake
  endif()
endif()

set(CPACK_PACKAGE_NAME bitstring-tools)
set(CPACK_PACKAGE_VENDOR "The repacker and unpacker developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${BITSTRING_PLATFORM})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack-generators.cmake)

set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)  # one folder named like the archive
set(CPACK_STRIP_FILES ON)

# The Debian package: bitstring-tools_<version>_<arch>.deb, one package for
# the programs and the C library with what building against it needs.
# Depends comes from dpkg-shlibdeps (package dpkg-dev); with the C++ runtime
# linked in it is libc6 alone.  The shlibs file and the ldconfig trigger
# that a package with a shared library carries are generated.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_VENDOR})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "move data into and out of ROM images as compressed bitstrings
repacker compresses a data file into a bitstring and writes it into a
262160-byte ROM image at a given offset, in place; every other byte of the
image stays as it was. unpacker reads a bitstring out of such an image and
writes the decoded data to a file. The offset given to repacker and the
length it prints are the source and length that unpacker needs.
.
The C library libbitstring (shared and static, with its header, pkg-config
file and CMake package) packs and unpacks bitstrings in memory.")
include(CPack)
