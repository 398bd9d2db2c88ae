# SPDX-License-Identifier: MIT
# How the programs are linked: d88_program(<target>) after add_executable.
#
# On Windows the entry point is wmain, which MinGW wants asked for, and the
# C++ runtime, libgcc and winpthread are linked in, so that the program runs
# on its own with only the system's DLLs. On Linux a run of d88cut makes a few
# dozen system calls of its own, and loading and relocating libstdc++, libm and
# libgcc_s would cost as many again, and a run of d88info more than its
# analysis of a small image; so the C++ runtime is linked in and libraries that
# no symbol needs are dropped. Sanitizer and fuzzer builds keep the usual
# linking, which their runtimes expect.
function(d88_program target)
    if(MINGW)
        target_link_options(${target} PRIVATE -municode -static)
    elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
           AND NOT D88_SANITIZE AND NOT D88_FUZZ)
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed)
    endif()
endfunction()
