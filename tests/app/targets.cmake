# The single-instance tests start the real program.
add_dependencies(test_app Video)
