# Packages made by CPack: `cmake --build --preset P --target package` leaves
# them in build/P/packages/ with a SHA256SUMS.
#   Windows presets: tessmoor-updater-VERSION-win32.zip (win64 for the 64-bit build)
#   Linux presets:   tessmoor-updater_VERSION_ARCH.deb
# Every version in them comes from project(... VERSION).

set(CPACK_PACKAGE_NAME tessmoor-updater)
set(CPACK_PACKAGE_VENDOR Tessmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shows the newest Tessmoor release and opens its downloads")
set(CPACK_PACKAGE_DESCRIPTION
    "A small window that reads the Tessmoor release page, shows the newest\n"
    "version and opens its two download addresses in the web browser.\n"
    "Also release-check, which shows the maintainers of the release page\n"
    "what the updater takes from it.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "Tessmoor maintainers <maintainers@tessmoor.example>")

# CPack works in its own folder; packages/ then gets the packages alone.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/publish_packages.cmake)
set(CPACK_TESSMOOR_PACKAGES_DIR ${CMAKE_BINARY_DIR}/packages)

if(WIN32)
  math(EXPR _bits "${CMAKE_SIZEOF_VOID_P} * 8")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tessmoor-updater-${PROJECT_VERSION}-win${_bits})
  # Notepad reads a UTF-8 text without a BOM in the ANSI code page.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/README-windows.txt.in ${CMAKE_BINARY_DIR}/packaging/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)
  set(_sbom_destination .)
  # The licence and the notices beside the programs, as .txt files with CR LF
  # line ends so that a double click opens them readably.
  foreach(_notice LICENSE THIRD-PARTY-NOTICES)
    configure_file(${PROJECT_SOURCE_DIR}/${_notice} ${CMAKE_BINARY_DIR}/packaging/${_notice}.txt
                   @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/${_notice}.txt DESTINATION .)
  endforeach()
else()
  include(GNUInstallDirs)
  set(_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tessmoor-updater)
  set(_sbom_destination ${_doc_dir})
  # The release's date in the changelog and the AppStream data: the time of
  # configuring, or SOURCE_DATE_EPOCH when that is set (string(TIMESTAMP) honours it).
  string(TIMESTAMP TESSMOOR_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  string(TIMESTAMP TESSMOOR_RELEASE_DATE "%Y-%m-%d" UTC)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/tessmoor-updater.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/packaging/example.tessmoor.updater.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/example.tessmoor.updater.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${PROJECT_SOURCE_DIR}/LICENSE
                ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES DESTINATION ${_doc_dir})
  # Debian wants a changelog, compressed without a time stamp.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
  find_program(GZIP gzip REQUIRED)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
                     COMMAND ${GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog > changelog.gz
                     DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
                     WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
  add_custom_target(tessmoor-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${_doc_dir})

  # The manual pages, compressed the same way: the English ones, and
  # release-check's in Simplified Chinese, in man's folder for that language.
  set(_manual_pages)
  foreach(_page IN ITEMS release-check.1 tessmoor-updater.1 zh_CN/release-check.1)
    get_filename_component(_folder ${_page} DIRECTORY)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/man/${_folder})
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/man/${_page}.gz
                       COMMAND ${GZIP} -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/man/${_page} > ${_page}.gz
                       DEPENDS ${CMAKE_CURRENT_LIST_DIR}/man/${_page}
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/man)
    list(APPEND _manual_pages ${CMAKE_BINARY_DIR}/packaging/man/${_page}.gz)
    if(_folder)
      install(FILES ${CMAKE_BINARY_DIR}/packaging/man/${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${_folder}/man1)
    else()
      install(FILES ${CMAKE_BINARY_DIR}/packaging/man/${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
  add_custom_target(tessmoor-manual-pages ALL DEPENDS ${_manual_pages})

  # The Windows executables are linked without symbols already; stripping
  # them again would give them a time stamp.
  set(CPACK_STRIP_FILES ON)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Dependencies as dpkg-shlibdeps finds them in the programs, not by hand.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # libcurl is loaded at run time (dlopen), so dpkg-shlibdeps cannot see it.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.84)")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

# The package's SBOM (CycloneDX JSON), made from the facts that
# THIRD-PARTY-NOTICES is made from (packaging/third_party/): the programs, what
# is compiled into them, with the versions of this build's toolchain packages,
# and for Linux the shared libraries each program needs, as dpkg-shlibdeps
# finds them for the package's Depends, plus those loaded with dlopen. Its only
# time stamp is SOURCE_DATE_EPOCH, when that is set at configure time.
find_package(Python3 3.9 COMPONENTS Interpreter REQUIRED)
set(_third_party ${CMAKE_CURRENT_LIST_DIR}/third_party)
set(_sbom ${CMAKE_BINARY_DIR}/packaging/tessmoor-updater.cdx.json)
file(GLOB _third_party_facts CONFIGURE_DEPENDS ${_third_party}/*.json ${_third_party}/*.py ${_third_party}/notices/*.txt)
if(WIN32)
  set(_sbom_system windows --compiler ${CMAKE_CXX_COMPILER})
else()
  set(_sbom_system linux --executable $<TARGET_FILE:tessmoor-updater> --executable $<TARGET_FILE:release-check>
                   --depends ${CPACK_DEBIAN_PACKAGE_DEPENDS})
endif()
add_custom_command(OUTPUT ${_sbom}
                   COMMAND ${Python3_EXECUTABLE} ${_third_party}/third_party.py sbom --system ${_sbom_system}
                           --version ${PROJECT_VERSION} --vendor ${CPACK_PACKAGE_VENDOR}
                           --description ${CPACK_PACKAGE_DESCRIPTION_SUMMARY}
                           --source-date-epoch "$ENV{SOURCE_DATE_EPOCH}" --output ${_sbom}
                   DEPENDS ${_third_party_facts} ${PROJECT_SOURCE_DIR}/scripts/deps/libiconv
                           tessmoor-updater release-check
                   VERBATIM)
add_custom_target(tessmoor-sbom ALL DEPENDS ${_sbom})
install(FILES ${_sbom} DESTINATION ${_sbom_destination})

include(CPack)
