# The tests drive the library's core directly against the simulated chip.
target_link_libraries(test_flashlib PRIVATE flashlibcore)
# The export tests read the library and the presenter that imports from it.
add_dependencies(test_flashlib Tavrilib Video)
