# Loadable back-ends: src/modules/pdf -> modules/libtandrel_pdf.so (MuPDF, static, ~44 MB) and
# src/modules/video -> modules/libtandrel_video.so (OpenCV videoio, ~244 shared libraries).
# The core loads them with dlopen on first use (thumbs/thumb_modules.cpp), so neither library is
# linked into tandrel, tandrel-cli, its Qt helper or the tests.

set(TANDREL_MODULE_OUTPUT_DIR ${CMAKE_BINARY_DIR}/modules)

function(tandrel_add_module name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/modules/${name}/*.cpp)
  add_library(tandrel_${name} MODULE ${sources} ${CMAKE_SOURCE_DIR}/src/modules/module_exports.cpp)
  target_include_directories(tandrel_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  set_target_properties(tandrel_${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${TANDREL_MODULE_OUTPUT_DIR}
    AUTOMOC OFF
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  foreach(consumer tandrel tandrel-cli tandrel-cli-qt)
    if(TARGET ${consumer})
      add_dependencies(${consumer} tandrel_${name})
    endif()
  endforeach()
endfunction()

# MuPDF 1.21 on Debian ships static libraries only and a wrong mupdf.pc.
find_library(TANDREL_MUPDF_LIB mupdf)
find_library(TANDREL_MUPDF_THIRD_LIB mupdf-third)
find_path(TANDREL_MUPDF_INCLUDE mupdf/fitz.h)
if(TANDREL_MUPDF_LIB AND TANDREL_MUPDF_THIRD_LIB AND TANDREL_MUPDF_INCLUDE)
  tandrel_add_module(pdf)
  target_include_directories(tandrel_pdf SYSTEM PRIVATE ${TANDREL_MUPDF_INCLUDE})
  target_link_libraries(tandrel_pdf PRIVATE
    ${TANDREL_MUPDF_LIB} ${TANDREL_MUPDF_THIRD_LIB}
    mujs gumbo openjp2 jbig2dec jpeg harfbuzz freetype z m Threads::Threads)
  # Export only the module's own C interface, not the thousands of MuPDF symbols.
  target_link_options(tandrel_pdf PRIVATE -Wl,--exclude-libs,ALL)
else()
  message(STATUS "MuPDF not found: PDF previews will use the system thumbnailers")
endif()

# OpenCV 4.6 from the split Debian packages has no CMake config.
find_path(TANDREL_OPENCV_INCLUDE opencv2/videoio.hpp PATH_SUFFIXES opencv4)
find_library(TANDREL_OPENCV_VIDEOIO opencv_videoio)
if(TANDREL_OPENCV_INCLUDE AND TANDREL_OPENCV_VIDEOIO)
  tandrel_add_module(video)
  target_include_directories(tandrel_video SYSTEM PRIVATE ${TANDREL_OPENCV_INCLUDE})
  target_link_libraries(tandrel_video PRIVATE opencv_core opencv_imgproc opencv_videoio)
else()
  message(STATUS "OpenCV videoio not found: video previews will use the system thumbnailers")
endif()

# Test binaries whose folder name starts with thumbs need the modules built; Tests.cmake makes
# those targets after this file, so they are wired once the directory is processed. The video
# tests also write their clip with OpenCV, so only that binary links it, and it shares the
# thumbnail tests' fixtures.
function(tandrel_wire_module_consumers)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    if(target MATCHES "^test_thumbs")
      foreach(module tandrel_pdf tandrel_video)
        if(TARGET ${module})
          add_dependencies(${target} ${module})
        endif()
      endforeach()
    endif()
  endforeach()
  # The fixtures write a CMYK JPEG with libjpeg, which Qt cannot.
  foreach(target test_thumbs test_thumbs_video)
    if(TARGET ${target})
      target_link_libraries(${target} PRIVATE jpeg)
    endif()
  endforeach()
  if(TARGET test_thumbs_video)
    target_sources(test_thumbs_video PRIVATE ${CMAKE_SOURCE_DIR}/tests/thumbs/thumb_fixtures.cpp)
    target_include_directories(test_thumbs_video SYSTEM PRIVATE ${TANDREL_OPENCV_INCLUDE})
    target_link_libraries(test_thumbs_video PRIVATE opencv_core opencv_videoio)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tandrel_wire_module_consumers)

# Benchmarks (bench/thumb_bench.sh builds these in a Release tree); not part of a plain build.
if(EXISTS ${CMAKE_SOURCE_DIR}/bench/thumb_bench.cpp)
  add_executable(tandrel-thumb-bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/thumb_bench.cpp)
  target_link_libraries(tandrel-thumb-bench PRIVATE tandrel_core)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/bench/thumb_startup_probe.cpp)
  add_library(tandrel-startup-probe MODULE EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/thumb_startup_probe.cpp)
  target_link_libraries(tandrel-startup-probe PRIVATE Qt6::Widgets)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/bench/thumb_bomb_files.cpp)
  add_executable(tandrel-bomb-files EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/thumb_bomb_files.cpp
    ${CMAKE_SOURCE_DIR}/tests/thumbs/bomb_fixtures.cpp ${CMAKE_SOURCE_DIR}/tests/thumbs/thumb_fixtures.cpp)
  target_include_directories(tandrel-bomb-files PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(tandrel-bomb-files PRIVATE tandrel_core jpeg)
endif()
