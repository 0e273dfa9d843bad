# Benchmarks under bench/, off by default: configure with -DTANDREL_BENCH=ON (a Release build
# gives the meaningful figures) and build the bench target, e.g.
#   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_BENCH=ON -DTANDREL_TESTS=OFF
#   cmake --build build-bench --target result_window_bench
#   QT_QPA_PLATFORM=offscreen build-bench/result_window_bench [hits]
option(TANDREL_BENCH "Build the benchmarks under bench/" OFF)

if(TANDREL_BENCH)
  add_executable(result_window_bench ${CMAKE_SOURCE_DIR}/bench/result_window_bench.cpp)
  target_link_libraries(result_window_bench PRIVATE tandrel_core)
  add_executable(list_file_bench ${CMAKE_SOURCE_DIR}/bench/list_file_bench.cpp)
  target_link_libraries(list_file_bench PRIVATE tandrel_core)
  add_executable(file_ops_bench ${CMAKE_SOURCE_DIR}/bench/file_ops_bench.cpp)
  target_link_libraries(file_ops_bench PRIVATE tandrel_core)
  add_executable(folder_map_bench ${CMAKE_SOURCE_DIR}/bench/folder_map_bench.cpp)
  target_link_libraries(folder_map_bench PRIVATE tandrel_core)
  add_executable(similar_grouping_bench ${CMAKE_SOURCE_DIR}/bench/similar_grouping_bench.cpp)
  target_link_libraries(similar_grouping_bench PRIVATE tandrel_core)
  add_executable(duplicate_window_bench ${CMAKE_SOURCE_DIR}/bench/duplicate_window_bench.cpp)
  target_link_libraries(duplicate_window_bench PRIVATE tandrel_core)
endif()

# bench/gallery_bench.sh builds this in its Release tree; not part of a plain build.
add_executable(tandrel-gallery-bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/gallery_bench.cpp)
target_link_libraries(tandrel-gallery-bench PRIVATE tandrel_core)
# bench/walker_bench.py --parts records runs this from the Release tree.
add_executable(walker_records_probe EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/walker_records_probe.cpp)
target_link_libraries(walker_records_probe PRIVATE tandrel_core)
# bench/content_bench.sh builds this in its Release tree: the content matcher in-process.
add_executable(content_match_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/content_match_bench.cpp)
target_link_libraries(content_match_bench PRIVATE tandrel_core)

# Every benchmark program, compiled by scripts/test with the suite so that none falls behind the
# code it measures.
add_custom_target(bench_programs)
foreach(program tandrel-gallery-bench content_match_bench tandrel-thumb-bench tandrel-startup-probe tandrel-bomb-files
                result_window_bench list_file_bench file_ops_bench folder_map_bench
                similar_grouping_bench walker_records_probe duplicate_window_bench)
  if(TARGET ${program})
    add_dependencies(bench_programs ${program})
  endif()
endforeach()
