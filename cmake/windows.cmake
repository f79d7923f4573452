# What the Windows builds add: a version resource in each binary, the import
# library that hosts link against, and the text files of the zip with CR LF
# line ends.

# Gives `target` (the file `file`, of the VERSIONINFO type `type`) a version
# resource with the project's version.
function(lumora_version_resource target file type description)
  set(LUMORA_RC_FILE ${file})
  set(LUMORA_RC_NAME ${target})
  set(LUMORA_RC_TYPE ${type})
  set(LUMORA_RC_DESCRIPTION ${description})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_BINARY_DIR}/${target}-version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/${target}-version.rc)
endfunction()

# The import library of lumora.dll for hosts, made from include/lumora.def:
# its symbols carry the stdcall decoration that a host compiled with
# lumora.h refers to (_dwImportDoc@12), and bind to the plain export names.
# The linker's own import library, which it replaces, lacks the decoration.
function(lumora_import_library target)
  find_program(LUMORA_DLLTOOL NAMES ${CMAKE_DLLTOOL} i686-w64-mingw32-dlltool REQUIRED)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${LUMORA_DLLTOOL} --kill-at -d ${CMAKE_SOURCE_DIR}/include/lumora.def
            -D $<TARGET_FILE_NAME:${target}> -l $<TARGET_LINKER_FILE:${target}>
    COMMENT "Import library of lumora.dll from include/lumora.def")
endfunction()

# The zip's text files with CR LF line ends, in zip-texts/.
function(lumora_zip_texts)
  set(outputs)
  foreach(source ${ARGN})
    get_filename_component(name ${source} NAME)
    set(output ${CMAKE_BINARY_DIR}/zip-texts/${name})
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${output} -P ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
      DEPENDS ${source} ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(lumora_zip_texts ALL DEPENDS ${outputs})
endfunction()
