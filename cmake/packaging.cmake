# Release archives with CPack: the programs, README.md and LICENSE (and the
# man pages on Linux), without the library; a .tar.gz on Linux and a .zip for
# Windows.
# Made by scripts/release.sh (cpack in each build directory).
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(BITSTRING_PLATFORM windows-x86_64)
  set(CPACK_COMPONENTS_ALL tools docs)
else()
  set(CPACK_GENERATOR TGZ)
  set(BITSTRING_PLATFORM linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_COMPONENTS_ALL tools archive_docs)  # README.md and LICENSE at the top
endif()

set(CPACK_PACKAGE_NAME bitstring-tools)
set(CPACK_PACKAGE_VENDOR "The repacker and unpacker developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${BITSTRING_PLATFORM})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)

set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)  # one folder named like the archive
set(CPACK_STRIP_FILES ON)
include(CPack)
