# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE): the Debian
# package has its own component, installed under /usr, and the C library's.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL deb c_library)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)  # the package holds the tree from /
endif()
