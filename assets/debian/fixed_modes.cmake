# Run by cpack twice (CPACK_PRE_BUILD_SCRIPTS, CPACK_POST_BUILD_SCRIPTS): modes that would follow the
# umask of whoever packages are set to the fixed ones that dpkg-deb writes.
if(NOT DEFINED CPACK_PACKAGE_FILES)
  # Before packaging, in the staging folder: the install creates folders with mkdir, whose mode the umask
  # cuts down (700 under umask 077) whatever CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS asks for.
  file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
  foreach(path IN LISTS staged)
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
      file(CHMOD "${path}" DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
    endif()
  endforeach()
  return()
endif()

# After packaging, in the .deb: cpack gives the archive's three members (debian-binary, control.tar.gz,
# data.tar.gz) the modes of the files it wrote them from; dpkg-deb writes them as 100644, and so do we,
# in place in each member's header. A .deb is an ar archive: an 8-byte signature, then per member a
# 60-byte header (name 16, time 12, owner 6, group 6, mode 8, size 10, end 2) and its data, padded to
# an even length.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${deb}" total)
  set(offset 8)
  while(offset LESS total)
    file(READ "${deb}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 58 2 end)
    if(NOT end STREQUAL "`\n")
      message(FATAL_ERROR "${deb}: no ar member header at byte ${offset}")
    endif()
    string(SUBSTRING "${header}" 40 8 mode)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT mode STREQUAL "100644  ")
      math(EXPR at "${offset} + 40")
      execute_process(COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=$2 conv=notrunc status=none"
        sh "${deb}" ${at} COMMAND_ERROR_IS_FATAL ANY)
    endif()
    math(EXPR offset "${offset} + 60 + ${size} + ${size} % 2")
  endwhile()
endforeach()
