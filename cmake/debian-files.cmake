# SPDX-License-Identifier: MIT
# Run by cpack before it builds the .deb, in the folder that holds the
# package's files: it adds what Debian's policy asks of a package, as
# dh_installdocs, dh_installchangelogs and dh_compress would.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc_dir ${root}/${CPACK_D88_DOC_DIR})

# The copyright file in Debian's machine-readable form, which calls the MIT
# license Expat; its text is that of LICENSE, a blank line written as " .".
file(READ ${CPACK_D88_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) [^\n]*\n\n" "" license "${license}")
string(REGEX REPLACE "\n+$" "" license "${license}")
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license " ${license}")
string(SUBSTRING ${CPACK_D88_RELEASE_DATE} 0 4 year)
file(WRITE ${doc_dir}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}

Files: *
Copyright: ${year} ${CPACK_PACKAGE_VENDOR}
License: Expat
${license}
")

# A native package's changelog is in Debian's form, one entry for the version
# that CHANGELOG.md describes, dated by its last release.
execute_process(COMMAND date -u -R -d "${CPACK_D88_RELEASE_DATE} 00:00:00"
    OUTPUT_VARIABLE release_time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${doc_dir}/changelog
"${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * d88cut ${CPACK_PACKAGE_VERSION}: see CHANGELOG.md beside this file.

 -- ${CPACK_PACKAGE_CONTACT}  ${release_time}
")

# Man pages and the changelog are compressed, without a name or time in the
# gzip header so that the package comes out the same each time.
file(GLOB pages ${root}/${CPACK_D88_MAN_DIR}/man1/*.1)
execute_process(COMMAND gzip -9nf ${pages} ${doc_dir}/changelog COMMAND_ERROR_IS_FATAL ANY)
