# The power and latency benchmark: the real clock in an Xvfb of its own, busy and paced, its CPU
# time, key latency and step lateness printed beside their goals (tests/bench/power.py). It
# measures the program as shipped: a sanitized build would only measure the sanitizers.
if(BRINDLE_CHECKED)
  return()
endif()

# Sends one key to a window and prints when it did.
add_executable(send-key ${CMAKE_CURRENT_LIST_DIR}/send_key.c)
target_link_libraries(send-key PRIVATE X11::X11)

# As ./test.sh runs it: the busy loop and one frame a second, each state measured for 6 s and
# twenty key presses each; then one frame a second played to a PulseAudio of the benchmark's
# own, on each SDL: about 2 minutes, so that ./test.sh stays within ten minutes. Every
# configuration, --max-fps 30 and 60 and the busy loop played to the sound server too, 10 s a
# state, is power.py's default when run by hand (about 5 minutes).
add_test(NAME power-benchmark
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/power.py
    $<TARGET_FILE:brindle-alarm-clock> $<TARGET_FILE:frame-probe> $<TARGET_FILE:send-key>
    --modes busy,1 --sound 1 --seconds 6
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(power-benchmark PROPERTIES LABELS bench TIMEOUT 600)
