# SPDX-License-Identifier: MIT
# The CMake package of the D88 reader: find_package(d88cut CONFIG) gives
# d88::diskimage, the reader, d88::diska, Disk A's signature and cuts, and
# d88::n88basic, the file system of N88-BASIC disks.
include(${CMAKE_CURRENT_LIST_DIR}/d88cutTargets.cmake)
