find_package(GTest REQUIRED)
# QTest drives keys through the same shortcut path as a real keyboard.
find_package(Qt6 REQUIRED COMPONENTS Test)
include(GoogleTest)

# Shared test helpers and the offscreen QApplication main.
file(GLOB TANDREL_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(tandrel_test_support STATIC ${TANDREL_TEST_SUPPORT})
target_include_directories(tandrel_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(tandrel_test_support PUBLIC tandrel_core Qt6::Test GTest::gtest GTest::gmock)

# One test binary per folder under tests/ (tests/search -> test_search), so a binary links only
# what its folder needs.
file(GLOB TANDREL_TEST_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir ${TANDREL_TEST_DIRS})
  get_filename_component(name ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir} OR name STREQUAL "support" OR name STREQUAL "fixtures")
    continue()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    continue()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE tandrel_test_support tandrel_icons)
  target_compile_definitions(test_${name} PRIVATE
    TANDREL_CLI_PATH="$<TARGET_FILE:tandrel-cli>"
    TANDREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(test_${name} tandrel-cli)
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  # Folder searches once more with the `find` child as the source of paths.
  if(name STREQUAL "search" OR name STREQUAL "controller")
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "find_source."
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                 ENVIRONMENT_MODIFICATION "TANDREL_WALKER=set:find" TIMEOUT 300)
  endif()
endforeach()

# The folders of src/ keep their layers: nothing includes a folder above its own.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME layering COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check_layers
  ${CMAKE_SOURCE_DIR}/src)
