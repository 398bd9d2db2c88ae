# SPDX-License-Identifier: MIT
# The packages of the programs, made with `cpack` in a build folder: a .deb on
# Linux and a .zip from a Windows build. They hold what `cmake --install`
# installs for the programs; the library is for builds from source.
set(D88_PACKAGE_MAINTAINER "the d88cut authors <d88cut@example.org>" CACHE STRING
    "The maintainer named in the .deb, as \"name <address>\"")

set(CPACK_PACKAGE_VERSION ${D88_VERSION})
set(CPACK_PACKAGE_VENDOR "the d88cut authors")
set(CPACK_PACKAGE_CONTACT ${D88_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut the data files out of Disk A in a D88 disk image")
# Lines of the .deb's description must stay under 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "d88cut recognises one particular floppy disk, Disk A, inside a D88 disk\n"
    "image file and cuts its five data files out of it. d88info shows what each\n"
    "disk of a D88 image holds, the faults of its layout, and why d88cut does or\n"
    "does not cut it. d88files lists and extracts the files of N88-BASIC disks,\n"
    "each as far as the disk holds it, and names every byte that may be wrong.")
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};programs;/")
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win64)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # What dh_installdocs, dh_installchangelogs and dh_compress would add:
    # the copyright file, the Debian changelog and compressed man pages.
    set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian-files.cmake)
    set(CPACK_D88_SOURCE_DIR ${PROJECT_SOURCE_DIR})
    set(CPACK_D88_RELEASE_DATE ${D88_RELEASE_DATE})
    set(CPACK_D88_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
    set(CPACK_D88_MAN_DIR ${CMAKE_INSTALL_MANDIR})
endif()
include(CPack)
