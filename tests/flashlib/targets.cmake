# The tests drive the library's core directly against the simulated chip.
target_link_libraries(test_flashlib PRIVATE flashlibcore)
