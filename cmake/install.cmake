# SPDX-License-Identifier: MIT
# What `cmake --install` puts where: the programs with their man pages and
# documents, and the library as the CMake package d88cut, whose targets are
# d88::diskimage, d88::diska and d88::n88basic, the names the build tree gives
# them too.
include(CMakePackageConfigHelpers)

# The release date of this version is the one that CHANGELOG.md gives it, so
# that releasing means writing it there once.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release_line
    REGEX "^## \\[${PROJECT_VERSION}\\] - ")
if(NOT release_line MATCHES " - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "CHANGELOG.md has no line \"## [${PROJECT_VERSION}] - YYYY-MM-DD\"")
endif()
set(D88_RELEASE_DATE ${CMAKE_MATCH_1}-${CMAKE_MATCH_2}-${CMAKE_MATCH_3})
# The man pages give it as mdoc wants it, such as "December 22, 2026".
set(months January February March April May June July August September October November
    December)
math(EXPR month_index "${CMAKE_MATCH_2} - 1")
list(GET months ${month_index} month)
math(EXPR day "${CMAKE_MATCH_3}")
set(D88_MAN_DATE "${month} ${day}, ${CMAKE_MATCH_1}")

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/d88cut)
install(TARGETS d88_diskimage d88_diska d88_n88basic d88_platform
    EXPORT d88cut-targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT d88cut-targets
    NAMESPACE d88::
    FILE d88cutTargets.cmake
    DESTINATION ${package_dir}
    COMPONENT development)
# The library keeps its interface within a major version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/d88cutConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES cmake/d88cutConfig.cmake ${PROJECT_BINARY_DIR}/d88cutConfigVersion.cmake
    DESTINATION ${package_dir}
    COMPONENT development)

if(D88_BUILD_PROGRAMS)
    # The Windows zip holds the programs and their documents side by side, as
    # a Windows user expects to find them on unpacking it.
    if(WIN32)
        set(program_dir .)
        set(doc_dir .)
    else()
        set(program_dir ${CMAKE_INSTALL_BINDIR})
        set(doc_dir ${CMAKE_INSTALL_DOCDIR})
        foreach(page d88cut.1 d88info.1 d88files.1)
            configure_file(${PROJECT_SOURCE_DIR}/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page}
                @ONLY)
            install(FILES ${PROJECT_BINARY_DIR}/man/${page}
                DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
        endforeach()
    endif()
    install(TARGETS d88cut d88info d88files RUNTIME DESTINATION ${program_dir} COMPONENT programs)
    install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${doc_dir} COMPONENT programs)
    # The README links to docs/, which goes beside it so that its links hold.
    install(DIRECTORY docs DESTINATION ${doc_dir} COMPONENT programs)
endif()
