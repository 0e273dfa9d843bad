# `cmake --install` and the .deb (scripts/package). The layout is fixed relative to the
# executables, which is how an installed copy finds its modules: <prefix>/bin/tandrel loads
# <prefix>/lib/tandrel/libtandrel_*.so (not the multiarch lib folder: the path is ../lib/tandrel).

include(GNUInstallDirs)

set(TANDREL_APP_ID org.tandrel.Tandrel)

install(TARGETS tandrel tandrel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The Qt helper of tandrel-cli is no command of its own: it lives with the modules.
install(TARGETS tandrel-cli-qt RUNTIME DESTINATION lib/tandrel)
foreach(module tandrel_pdf tandrel_video)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION lib/tandrel)
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/data/${TANDREL_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/${TANDREL_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/tandrel.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/icons/hicolor/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor FILES_MATCHING PATTERN "*.png")

# Manual pages made from the programs' own --help texts, and the package's documents, gzipped
# at build time.
set(TANDREL_MAN_DIR ${CMAKE_BINARY_DIR}/man)
add_custom_command(OUTPUT ${TANDREL_MAN_DIR}/tandrel.1.gz
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tandrel> -DNAME=tandrel
    "-DSUMMARY=find files by name in large folder trees and sort out the hits"
    -DVERSION=${PROJECT_VERSION} -DSEE_ALSO=tandrel-cli -DOUTPUT=${TANDREL_MAN_DIR}/tandrel.1.gz
    -P ${CMAKE_SOURCE_DIR}/cmake/make_man_page.cmake
  DEPENDS tandrel ${CMAKE_SOURCE_DIR}/cmake/make_man_page.cmake VERBATIM)
add_custom_command(OUTPUT ${TANDREL_MAN_DIR}/tandrel-cli.1.gz
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tandrel-cli> -DNAME=tandrel-cli
    "-DSUMMARY=search, thumbnails, Excel export, list files, folder maps, the duplicate check and undo of file operations of Tandrel from a shell"
    -DVERSION=${PROJECT_VERSION} -DSUBCOMMANDS=search,content,thumb,excel,list,map,dupes,undo
    -DSEE_ALSO=tandrel -DOUTPUT=${TANDREL_MAN_DIR}/tandrel-cli.1.gz
    -P ${CMAKE_SOURCE_DIR}/cmake/make_man_page.cmake
  DEPENDS tandrel-cli ${CMAKE_SOURCE_DIR}/cmake/make_man_page.cmake VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/data/doc/changelog > ${CMAKE_BINARY_DIR}/doc/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/data/doc/changelog)
add_custom_target(tandrel_docs ALL DEPENDS ${TANDREL_MAN_DIR}/tandrel.1.gz
  ${TANDREL_MAN_DIR}/tandrel-cli.1.gz ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${TANDREL_MAN_DIR}/tandrel.1.gz ${TANDREL_MAN_DIR}/tandrel-cli.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/data/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tandrel)

# The installation test installs this build into a temporary prefix, so everything installed
# must be built first.
function(tandrel_wire_install_test)
  if(TARGET test_install)
    add_dependencies(test_install tandrel tandrel-cli tandrel-cli-qt tandrel_docs)
    foreach(module tandrel_pdf tandrel_video)
      if(TARGET ${module})
        add_dependencies(test_install ${module})
      endif()
    endforeach()
    target_compile_definitions(test_install PRIVATE
      TANDREL_CMAKE_COMMAND="${CMAKE_COMMAND}" TANDREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # The PDF fixture is shared with the thumbnail tests.
    target_sources(test_install PRIVATE ${CMAKE_SOURCE_DIR}/tests/thumbs/thumb_fixtures.cpp)
    target_link_libraries(test_install PRIVATE jpeg)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tandrel_wire_install_test)

# The Debian package (cpack -G DEB, see scripts/package). Library dependencies come from
# dpkg-shlibdeps over every binary and module; what is loaded at run time without being linked
# (Qt's platform and image plug-ins, fonts, translations, the openers) is declared by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tandrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tandrel developers")
set(CPACK_PACKAGE_CONTACT "The Tandrel developers <dev@tandrel.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find files by name in large folder trees and sort out the hits")
set(CPACK_PACKAGE_DESCRIPTION
  "Tandrel searches up to five folders by name keywords, exclusions, date and\n\
size and shows the hits in sortable result windows with previews, content\n\
refinement, copy, move, rename, trash, a thumbnail gallery, a folder map and\n\
an Excel export. Includes tandrel-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, qt6-image-formats-plugins, qt6-translations-l10n, fonts-noto-cjk, fonts-noto-color-emoji, findutils (>= 4.6.0)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# Binaries stripped, no -dbgsym package.
set(CPACK_STRIP_FILES ON)
# CPack adds ldconfig maintainer scripts for any library under /usr/lib. The private modules in
# /usr/lib/tandrel need none, and a postrm would leave the removed package in the "rc" state:
# the built package is rewritten without them.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_without_ldconfig.cmake)
include(CPack)
