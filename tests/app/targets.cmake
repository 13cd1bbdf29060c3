# The single-instance tests start the real program; the cross-process
# sender of the platform tests also talks to the main window.
add_dependencies(test_app Video wificamsim)
if(TARGET msgsend)
  add_dependencies(test_app msgsend)
endif()
# A second process that holds the simulated camera's stream, and the codec
# installer the self-check starts.
add_executable(camhold ${CMAKE_CURRENT_LIST_DIR}/camhold_main.cpp)
target_link_libraries(camhold PRIVATE camera platform)
add_dependencies(test_app camhold mjpegcodec)
# The blackboard-writing program's stand-in.
add_executable(slatework_standin ${CMAKE_CURRENT_LIST_DIR}/slatework_standin_main.cpp)
target_link_libraries(slatework_standin PRIVATE platform ipc)
add_dependencies(test_app slatework_standin)
