# Toolchain for the fuzz preset: clang, the newest one on the machine whose
# libFuzzer is there (Debian names them clang++-N, with libclang-rt-N-dev
# holding the fuzzer runtime).  CMAKE_CXX_COMPILER on the command line wins.
if(NOT CMAKE_CXX_COMPILER)
  foreach(version RANGE 30 14 -1)
    find_program(BITSTRING_CLANG_${version} clang++-${version})
    if(BITSTRING_CLANG_${version})
      execute_process(COMMAND ${BITSTRING_CLANG_${version}} -print-file-name=libclang_rt.fuzzer-x86_64.a
        OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(EXISTS "${runtime}")
        set(CMAKE_CXX_COMPILER ${BITSTRING_CLANG_${version}})
        break()
      endif()
    endif()
  endforeach()
endif()
if(NOT CMAKE_CXX_COMPILER)
  find_program(CMAKE_CXX_COMPILER clang++)
endif()
if(NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "The fuzz targets need clang with libFuzzer (Debian: clang-14 and libclang-rt-14-dev).")
endif()
