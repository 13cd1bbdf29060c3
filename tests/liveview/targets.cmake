# A photo writer that a test kills at a chosen byte:
# photowrite <target.jpg> <format> <file size limit>.
add_executable(photowrite ${CMAKE_CURRENT_LIST_DIR}/photowrite_main.cpp)
target_link_libraries(photowrite PRIVATE videocore)
add_dependencies(test_liveview photowrite)
