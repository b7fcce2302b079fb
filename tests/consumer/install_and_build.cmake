# Installs the build into a scratch prefix, checks what landed there (the
# programs run, the man pages render without warnings) and builds and runs
# the consumer project against the installed bitstring core.
# Usage: cmake -DBUILD_DIR=... -DWORK_DIR=... -DGROFF=... -P install_and_build.cmake
cmake_minimum_required(VERSION 3.25)

function(run_or_fail what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}${errors}")
  endif()
  set(run_output "${output}" PARENT_SCOPE)
  set(run_errors "${errors}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run_or_fail("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(file IN ITEMS
    bin/repacker bin/unpacker
    share/man/man1/repacker.1 share/man/man1/unpacker.1
    share/doc/bitstring_tools/README.md share/doc/bitstring_tools/LICENSE
    lib/libbitstring_core.a
    include/bitstring/bitstring.hpp include/bitstring/format.hpp
    lib/cmake/bitstring_core/bitstring_coreConfig.cmake
    lib/cmake/bitstring_core/bitstring_coreConfigVersion.cmake
    lib/libbitstring.a lib/libbitstring.so.1 include/bitstring/bitstring.h
    lib/cmake/bitstring/bitstringConfig.cmake lib/cmake/bitstring/bitstringConfigVersion.cmake)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The installed programs run: without arguments they print their usage, status 1.
foreach(tool IN ITEMS repacker unpacker)
  execute_process(COMMAND ${prefix}/bin/${tool} RESULT_VARIABLE status OUTPUT_VARIABLE output)
  if(NOT status EQUAL 1 OR NOT output MATCHES "\nUsage: ${tool} <infile> <outfile>")
    message(FATAL_ERROR "installed ${tool} did not print its usage (status ${status}):\n${output}")
  endif()
endforeach()

# The man pages render with every warning on and none given.
if(NOT GROFF)
  message(STATUS "groff not found: the man pages are not rendered (Debian: groff-base)")
endif()
foreach(page IN ITEMS repacker unpacker)
  if(NOT GROFF)
    break()
  endif()
  run_or_fail("groff on ${page}.1" ${GROFF} -man -ww -z ${prefix}/share/man/man1/${page}.1)
  if(NOT run_errors STREQUAL "")
    message(FATAL_ERROR "${page}.1 renders with warnings:\n${run_errors}")
  endif()
endforeach()

# Only the public headers are installed.
file(GLOB installed_headers RELATIVE ${prefix}/include/bitstring ${prefix}/include/bitstring/*)
list(SORT installed_headers)
if(NOT installed_headers STREQUAL "bitstring.h;bitstring.hpp;format.hpp")
  message(FATAL_ERROR "installed headers are not only the public ones: ${installed_headers}")
endif()

run_or_fail("configuring the consumer" ${CMAKE_COMMAND}
  -S ${CMAKE_CURRENT_LIST_DIR} -B ${WORK_DIR}/consumer
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run_or_fail("building the consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run_or_fail("running the consumer" ${WORK_DIR}/consumer/consumer)
message(STATUS "${run_output}")
run_or_fail("running the C interface's consumer" ${WORK_DIR}/consumer/c_interface_consumer)
message(STATUS "${run_output}")
