# The scene through our renderer against the same frames through QPainter.
if(TARGET pavo_qpainterregion)
    add_executable(scene_bench ${CMAKE_CURRENT_LIST_DIR}/scene_bench.cpp)
    target_link_libraries(scene_bench PRIVATE pavo_rendertool pavo_qpainterregion)
endif()
