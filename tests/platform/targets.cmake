# A second process that finds a window and sends it a message:
# msgsend <class> <caption> <msg> <wParam> <lParam>; prints the result.
add_executable(msgsend ${CMAKE_CURRENT_LIST_DIR}/msgsend_main.cpp)
target_link_libraries(msgsend PRIVATE platform)
add_dependencies(test_platform msgsend)
add_dependencies(test_platform wificamsim)
# A program that returns from main with the message layer still running:
# msgexit <plain|qt>.
add_executable(msgexit ${CMAKE_CURRENT_LIST_DIR}/msgexit_main.cpp)
target_link_libraries(msgexit PRIVATE platform)
add_dependencies(test_platform msgexit)
