# What `cmake --install` puts where, and the zip of the Windows cross build
# (the Debian packages come from debian/).

if(WIN32 AND LUMORA_WINDOWS_THREADS STREQUAL "posix")
  # The tool's own build only feeds the zip of the DLL's build.
  return()
endif()

set(CMAKE_INSTALL_DOCDIR share/doc/lumora2rtf CACHE PATH "Documentation of lumora2rtf")
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME lumora2rtf)
set(CPACK_PACKAGE_VENDOR "the lumora2rtf authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of Lumora für DOS documents to RTF")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)

if(WIN32)
  # The zip: the DLL for host word processors with its import library and
  # .def file, the tool, the header, the README and the licence, side by
  # side; the text files with CR LF line ends.
  option(LUMORA_WINDOWS_TOOL "Cross-build lumora2rtf.exe (posix thread model) beside the DLL" ON)
  set(zip_texts ${CMAKE_SOURCE_DIR}/include/lumora.h ${CMAKE_SOURCE_DIR}/include/lumora.def
      ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE)
  lumora_zip_texts(${zip_texts})
  install(FILES $<TARGET_FILE:lumora> $<TARGET_LINKER_FILE:lumora> DESTINATION .)
  foreach(text ${zip_texts})
    get_filename_component(name ${text} NAME)
    install(FILES ${CMAKE_BINARY_DIR}/zip-texts/${name} DESTINATION .)
  endforeach()
  if(LUMORA_WINDOWS_TOOL)
    include(ExternalProject)
    ExternalProject_Add(lumora2rtf_exe
      SOURCE_DIR ${CMAKE_SOURCE_DIR}
      BINARY_DIR ${CMAKE_BINARY_DIR}/tool
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-i686-posix.cmake
                 -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/tool/lumora2rtf.exe)
    install(PROGRAMS ${CMAKE_BINARY_DIR}/tool/lumora2rtf.exe DESTINATION .)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME lumora2rtf-${PROJECT_VERSION}-win32)
  include(CPack)
  return()
endif()

install(TARGETS lumora2rtf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS lumora EXPORT lumoraTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/lumora.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# find_package(lumora) gives the imported target lumora::lumora.
include(CMakePackageConfigHelpers)
set(LUMORA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/lumora)
install(EXPORT lumoraTargets NAMESPACE lumora:: DESTINATION ${LUMORA_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/lumoraConfig.cmake.in
  ${CMAKE_BINARY_DIR}/lumoraConfig.cmake INSTALL_DESTINATION ${LUMORA_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/lumoraConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/lumoraConfig.cmake ${CMAKE_BINARY_DIR}/lumoraConfigVersion.cmake
        DESTINATION ${LUMORA_CMAKE_DIR})

# The pkg-config file names the prefix it is installed under, which
# `cmake --install --prefix` and CPack choose only at install time.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(libdir \"${CMAKE_INSTALL_LIBDIR}\")
  set(includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_VERSION ${PROJECT_VERSION})
  foreach(name libdir includedir)
    if(NOT IS_ABSOLUTE \"\${\${name}}\")
      set(\${name} \"\\\${prefix}/\${\${name}}\")
    endif()
  endforeach()
  configure_file(\"${CMAKE_SOURCE_DIR}/cmake/lumora.pc.in\" \"${CMAKE_BINARY_DIR}/lumora.pc\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/lumora.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

configure_file(${CMAKE_SOURCE_DIR}/man/lumora2rtf.1.in ${CMAKE_BINARY_DIR}/lumora2rtf.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/lumora2rtf.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The desktop's file type of the documents (shared-mime-info).
install(FILES ${CMAKE_SOURCE_DIR}/mime/lumora2rtf.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

if(LUMORA_TESTS)
  add_test(NAME install COMMAND ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR})
  add_test(NAME man_page COMMAND ${CMAKE_SOURCE_DIR}/tests/install/man_test.sh ${CMAKE_BINARY_DIR})
  add_test(NAME debian_version COMMAND ${CMAKE_SOURCE_DIR}/tests/install/version_test.sh
           ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION})
  add_test(NAME mime_type COMMAND ${CMAKE_SOURCE_DIR}/tests/install/mime_test.sh
           ${CMAKE_SOURCE_DIR}/mime/lumora2rtf.xml ${CMAKE_SOURCE_DIR}/examples/letter.txt)
  set_tests_properties(mime_type PROPERTIES SKIP_RETURN_CODE 77)
endif()
