# Stand-in for the installed main program: records each start beside itself.
add_executable(mirl_standin ${CMAKE_CURRENT_LIST_DIR}/mirl_standin_main.cpp)
add_dependencies(test_companion mirl_standin QIXCom)
target_link_libraries(test_companion PRIVATE platform)
