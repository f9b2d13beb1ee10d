# The video faces join pavo-bench; the plugin must sit beside it, as beside
# the program. Deferred to the end of this folder, when pavo-bench exists.
function(pavo_add_video_bench)
    if(TARGET pavo-bench AND TARGET pavovideo)
        target_sources(pavo-bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/video_bench.cpp)
        target_link_libraries(pavo-bench PRIVATE pavo_images)
        add_dependencies(pavo-bench pavovideo)
    endif()
endfunction()
cmake_language(DEFER CALL pavo_add_video_bench)
