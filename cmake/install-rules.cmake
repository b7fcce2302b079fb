# What `cmake --install` puts under the prefix:
#   component "tools":       both programs and their man pages;
#   component "docs":        README.md and LICENSE;
#   component "development": the format library as a static library with its
#                            public headers and a CMake package, for
#                            find_package(bitstring_core) and bitstring::core;
#   component "c_library":   the C interface as a shared library with its
#                            header and bitstring.pc (lib/CMakeLists.txt).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Windows users keep the programs beside their images, so there the programs,
# README.md and LICENSE sit side by side at the top of the prefix.
if(WIN32)
  set(BITSTRING_INSTALL_BINDIR .)
  set(BITSTRING_INSTALL_DOCDIR .)
else()
  set(BITSTRING_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(BITSTRING_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS repacker unpacker
  RUNTIME DESTINATION ${BITSTRING_INSTALL_BINDIR} COMPONENT tools)
if(NOT WIN32)
  install(FILES man/repacker.1 man/unpacker.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endif()
install(FILES README.md LICENSE DESTINATION ${BITSTRING_INSTALL_DOCDIR} COMPONENT docs)
if(NOT WIN32)
  # The Linux release archive has them at its top instead (cmake/packaging.cmake).
  install(FILES README.md LICENSE DESTINATION . COMPONENT archive_docs EXCLUDE_FROM_ALL)
endif()

# The core as a library: bitstring::core, in the build tree as when installed.
# Position-independent code lets a consumer link it into a shared library too.
add_library(bitstring::core ALIAS bitstring_core)
set_target_properties(bitstring_core PROPERTIES EXPORT_NAME core POSITION_INDEPENDENT_CODE ON)
set(BITSTRING_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/bitstring_core)

install(TARGETS bitstring_core EXPORT bitstring_coreTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES lib/include/bitstring/bitstring.hpp lib/include/bitstring/format.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/bitstring COMPONENT development)
install(EXPORT bitstring_coreTargets NAMESPACE bitstring::
  DESTINATION ${BITSTRING_PACKAGE_DIR} COMPONENT development)

configure_package_config_file(cmake/bitstring_coreConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/bitstring_coreConfig.cmake
  INSTALL_DESTINATION ${BITSTRING_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/bitstring_coreConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/bitstring_coreConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/bitstring_coreConfigVersion.cmake
  DESTINATION ${BITSTRING_PACKAGE_DIR} COMPONENT development)

# The Debian package (cmake/packaging.cmake): component "deb", installed only
# by CPack's DEB generator, with the prefix /usr: the programs, the man pages
# compressed as Debian wants them (gzip -9n: no name, no time stamp), and
# README.md, LICENSE and a copyright file in Debian's format in
# share/doc/bitstring-tools/.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  find_program(GZIP_PROGRAM gzip REQUIRED)
  set(compressed_pages)
  foreach(page IN ITEMS repacker.1 unpacker.1)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/man/${page} > ${compressed}
      DEPENDS man/${page} VERBATIM)
    list(APPEND compressed_pages ${compressed})
  endforeach()
  add_custom_target(compressed_man_pages ALL DEPENDS ${compressed_pages})

  # The copyright file: the holder and the terms from LICENSE, in the
  # machine-readable format (text lines indented, blank lines as " .").
  file(STRINGS LICENSE holder_line REGEX "^Copyright \\(c\\) ")
  string(REGEX REPLACE "^Copyright \\(c\\) " "" holder "${holder_line}")
  file(READ LICENSE license_text)
  string(FIND "${license_text}" "Permission is hereby granted" terms_start)
  string(SUBSTRING "${license_text}" ${terms_start} -1 terms)
  string(STRIP "${terms}" terms)
  string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REGEX REPLACE "\n" "\n " terms "${terms}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: bitstring-tools\n\n"
    "Files: *\nCopyright: ${holder}\nLicense: Expat\n ${terms}\n")

  install(TARGETS repacker unpacker RUNTIME DESTINATION bin COMPONENT deb EXCLUDE_FROM_ALL)
  install(FILES ${compressed_pages} DESTINATION share/man/man1 COMPONENT deb EXCLUDE_FROM_ALL)
  install(FILES README.md LICENSE ${CMAKE_CURRENT_BINARY_DIR}/copyright
    DESTINATION share/doc/bitstring-tools COMPONENT deb EXCLUDE_FROM_ALL)
endif()
