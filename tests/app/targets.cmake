# The single-instance tests start the real program; the cross-process
# sender of the platform tests also talks to the main window.
add_dependencies(test_app Video)
if(TARGET msgsend)
  add_dependencies(test_app msgsend)
endif()
