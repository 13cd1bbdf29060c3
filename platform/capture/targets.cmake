# simcam: creates and drives simulated cameras (see simcam_main.cpp).
add_executable(simcam ${CMAKE_CURRENT_LIST_DIR}/simcam_main.cpp)
target_link_libraries(simcam PRIVATE platform)
