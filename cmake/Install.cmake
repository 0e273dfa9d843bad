# `cmake --install` and the .deb (scripts/package). The layout is fixed relative to the
# executables, which is how an installed copy finds its modules: <prefix>/bin/tandrel loads
# <prefix>/lib/tandrel/libtandrel_*.so (not the multiarch lib folder: the path is ../lib/tandrel).

include(GNUInstallDirs)

set(TANDREL_APP_ID org.tandrel.Tandrel)

install(TARGETS tandrel tandrel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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

# The installation test installs this build into a temporary prefix, so everything installed
# must be built first.
function(tandrel_wire_install_test)
  if(TARGET test_install)
    add_dependencies(test_install tandrel tandrel-cli)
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
set(CPACK_PACKAGE_CONTACT "The Tandrel developers <tandrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find files by name in large folder trees and sort out the hits")
set(CPACK_PACKAGE_DESCRIPTION
  "Tandrel searches up to five folders by name keywords, exclusions, date and size and shows\n\
the hits in sortable result windows with previews, content refinement, copy, move, rename,\n\
trash, a thumbnail gallery, a folder map and an Excel export. Includes tandrel-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, qt6-image-formats-plugins, qt6-translations-l10n, fonts-noto-cjk, fonts-noto-color-emoji, findutils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
