# Fuzz targets: every fuzz/*_fuzz.cpp defines LLVMFuzzerTestOneInput. Each is built in every
# build as TARGET_replay, linked with fuzz/corpus_replay.cpp, and the test suite replays its
# checked-in corpus fuzz/corpus/TARGET with it, so a target can never stop building unseen.
# libFuzzer itself is optional: with clang (Debian: clang and libclang-rt-*-dev) configure
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
#     -DTANDREL_FUZZ=ON -DTANDREL_TESTS=OFF
# and run fuzz/run_fuzz.sh TARGET [SECONDS], which builds build-fuzz/TARGET and runs it.
option(TANDREL_FUZZ "Build the fuzz targets with libFuzzer (clang only)" OFF)

if(TANDREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TANDREL_FUZZ needs clang (CXX=clang++)")
  endif()
  # Coverage for the whole library, so that libFuzzer sees inside the code under test.
  target_compile_options(tandrel_core PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(tandrel_core INTERFACE -fsanitize=address,undefined)
endif()

file(GLOB TANDREL_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(source ${TANDREL_FUZZ_TARGETS})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name}_replay ${source} ${CMAKE_SOURCE_DIR}/fuzz/corpus_replay.cpp)
  target_link_libraries(${name}_replay PRIVATE tandrel_core)
  if(TANDREL_TESTS)
    add_test(NAME ${name}_corpus
             COMMAND ${name}_replay ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
  if(TANDREL_FUZZ)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE tandrel_core)
  endif()
endforeach()
