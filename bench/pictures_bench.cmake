# Photos on the faces: Smooth 0 against 1, and a large picture folder on the
# saver's clock (first frame, steadiness, memory).
if(TARGET pavocube-render)
    find_package(Qt6 REQUIRED COMPONENTS Gui)
    add_executable(pictures_bench ${CMAKE_CURRENT_LIST_DIR}/pictures_bench.cpp)
    target_link_libraries(pictures_bench PRIVATE pavo_rendertool pavo_platform Qt6::Gui)
endif()
