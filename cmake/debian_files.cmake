# Run by CPack on the staged files before it builds the Debian package: the
# files Debian asks of every package, which a plain install does not need.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root ${CPACK_TEMPORARY_DIRECTORY})
set(doc ${root}/usr/share/doc/${CPACK_PACKAGE_NAME})

function(compress path)
  execute_process(COMMAND gzip -9nf ${path} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${path} failed")
  endif()
endfunction()

file(GLOB pages ${root}/usr/share/man/man*/*)
foreach(page IN LISTS pages)
  compress(${page})
endforeach()

# The licence in the machine-readable copyright format: its notice lines as
# the Copyright field, the permission text as the licence's body.
file(STRINGS ${CPACK_RESOURCE_FILE_LICENSE} lines)
set(holders "")
set(body "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    string(APPEND holders " ${CMAKE_MATCH_1}\n")
  elseif(holders AND NOT line STREQUAL "" )
    string(APPEND body " ${line}\n")
  elseif(holders AND body)
    string(APPEND body " .\n")
  endif()
endforeach()
string(STRIP "${holders}" holders)
file(WRITE ${doc}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}

Files: *
Copyright: ${holders}
License: Expat
${body}")

# A native package keeps its changelog as changelog.gz.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${doc}/changelog
"${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Version ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
compress(${doc}/changelog)
