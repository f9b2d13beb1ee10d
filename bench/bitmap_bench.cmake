# The bitmap fills join pavo-bench (its table pairs them with QPainter). The
# call waits for the end of this folder, when fills_bench.cmake has made the
# target whichever order the rules are read in.
function(pavo_add_bitmap_bench)
    if(TARGET pavo-bench)
        target_sources(pavo-bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/bitmap_bench.cpp)
    endif()
endfunction()
cmake_language(DEFER CALL pavo_add_bitmap_bench)
