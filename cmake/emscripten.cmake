# SPDX-License-Identifier: MIT
# Build for the web with emscripten (Debian's emscripten, or emsdk's): the
# toolchain file that emscripten ships, found beside emcc.
find_program(D88_EMCC emcc REQUIRED)
file(REAL_PATH ${D88_EMCC} emcc_path)
get_filename_component(emscripten_dir ${emcc_path} DIRECTORY)
include(${emscripten_dir}/cmake/Modules/Platform/Emscripten.cmake)

# Debian's emscripten runs its optimizer with the system's acorn, which node
# finds only through NODE_PATH.
if(EXISTS /usr/share/nodejs/acorn)
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()
