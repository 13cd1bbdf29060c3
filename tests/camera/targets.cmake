# The camera tests press keys from another process with simcam.
add_dependencies(test_camera simcam)
