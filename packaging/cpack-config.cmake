# Read by CPack before it packs: the archive is named after the version the build was stamped with.
file(STRINGS ${CPACK_RQB_VERSION_HEADER} line REGEX "RQB_VERSION_TEXT")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" version "${line}")
set(CPACK_PACKAGE_FILE_NAME "rqbdrv-${version}-${CPACK_RQB_SYSTEM}")
