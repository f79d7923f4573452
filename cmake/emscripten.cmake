# The WebAssembly build of the core and the browser page with Debian's
# emscripten (offline: its system libraries are prebuilt in its cache):
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake
# `make web` does this and leaves the static folder in build-web/site/.
find_program(LUMORA_EMCC emcc REQUIRED)
get_filename_component(LUMORA_EMCC_REAL ${LUMORA_EMCC} REALPATH)
get_filename_component(LUMORA_EMSCRIPTEN_ROOT ${LUMORA_EMCC_REAL} DIRECTORY)
if(NOT EXISTS ${LUMORA_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
  set(LUMORA_EMSCRIPTEN_ROOT /usr/share/emscripten)
endif()
include(${LUMORA_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
