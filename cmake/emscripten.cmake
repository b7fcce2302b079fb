# Toolchain for the web build: Emscripten's own CMake platform, wherever the
# installed Emscripten keeps it (em-config tells), with WebAssembly
# exceptions so that the programs' catch of a failed allocation works as it
# does natively.
find_program(BITSTRING_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${BITSTRING_EM_CONFIG} EMSCRIPTEN_ROOT
  OUTPUT_VARIABLE BITSTRING_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
include(${BITSTRING_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# The 128-bit SIMD instructions, which every current browser and Node 20
# run, for the simd128 variants of the tuned loops (cpu_features.hpp); the
# bulk memory instructions, which make memset and memcpy one instruction
# each instead of a loop or a call out to JavaScript (packs 3 to 8 % faster);
# and link-time optimisation, which packs 2 to 5 % faster with -optimal and
# makes the module 2 % smaller.  (The flags reach the link step too, where
# the build type's -O3 also runs Binaryen's optimiser at its level.)
set(CMAKE_CXX_FLAGS_INIT "-fwasm-exceptions -msimd128 -mbulk-memory -flto")
