# pavo-bench: the renderer's fills beside Qt's raster engine (QPainter on a
# QImage of the same size) and memset.
find_package(benchmark REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_executable(pavo-bench ${CMAKE_CURRENT_LIST_DIR}/fills_bench.cpp)
target_link_libraries(pavo-bench PRIVATE plume Qt6::Gui benchmark::benchmark)
