# SPDX-License-Identifier: MIT
# Build for the web with emscripten (Debian's emscripten, or emsdk's): the
# toolchain file that emscripten ships, found beside emcc.
find_program(D88_EMCC emcc REQUIRED)
file(REAL_PATH ${D88_EMCC} emcc_path)
get_filename_component(emscripten_dir ${emcc_path} DIRECTORY)
include(${emscripten_dir}/cmake/Modules/Platform/Emscripten.cmake)

# nlohmann/json is header-only, so Debian's copy (nlohmann-json3-dev) serves
# this build too. Its package would put all of /usr/include on the include
# path, where the host's C library would shadow emscripten's, so the package
# and the headers alone are staged in a folder of the build.
set(nlohmann_stage ${CMAKE_BINARY_DIR}/nlohmann-json)
if(EXISTS /usr/share/cmake/nlohmann_json AND NOT EXISTS ${nlohmann_stage})
    file(COPY /usr/share/cmake/nlohmann_json DESTINATION ${nlohmann_stage}/share/cmake)
    file(MAKE_DIRECTORY ${nlohmann_stage}/include)
    file(CREATE_LINK /usr/include/nlohmann ${nlohmann_stage}/include/nlohmann SYMBOLIC)
endif()
set(nlohmann_json_DIR ${nlohmann_stage}/share/cmake/nlohmann_json
    CACHE PATH "nlohmann_json's CMake package")

# Debian's emscripten runs its optimizer with the system's acorn, which node
# finds only through NODE_PATH.
if(EXISTS /usr/share/nodejs/acorn)
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()
