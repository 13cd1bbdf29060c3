# The cross-process sender of the platform tests also talks to the main window.
if(TARGET msgsend)
  add_dependencies(test_app msgsend)
endif()
