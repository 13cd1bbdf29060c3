# wificamsim: the Wi-Fi camera simulator (see wificamsim_main.cpp).
add_executable(wificamsim ${CMAKE_CURRENT_LIST_DIR}/wificamsim_main.cpp)
target_link_libraries(wificamsim PRIVATE platform)
