# Read by cpack before it writes the package (CPACK_PROJECT_CONFIG_FILE). Every time stamp in the .deb
# (its members, and the files and folders in them) is SOURCE_DATE_EPOCH, which cpack honours: when the
# caller did not set it, the time of the commit being packaged, or in a source tree without git the
# date of the changelog's latest entry. The same commit packaged at any moment gives the same bytes.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  return()
endif()
set(epoch "")
# Also from a checkout that belongs to another user, which git would otherwise refuse to read: whoever
# packages it runs its build anyway.
if(CPACK_KORVANE_GIT AND EXISTS "${CPACK_KORVANE_SOURCE_DIR}/.git")
  execute_process(COMMAND "${CPACK_KORVANE_GIT}" -c safe.directory=* -C "${CPACK_KORVANE_SOURCE_DIR}"
    log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  execute_process(COMMAND dpkg-parsechangelog -l "${CPACK_KORVANE_SOURCE_DIR}/assets/debian/changelog" -S Timestamp
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
