# Read by CTest each time it runs the tests: how many end-to-end legs run at once on this
# machine, whatever -j says, so that the component tests fill the gaps and a wide -j never puts
# more clocks, X servers and sound servers on the cores than they carry. Each leg counts one of
# the "e2e" slots written here. BRINDLE_E2E_LEGS names another number.
execute_process(COMMAND nproc OUTPUT_VARIABLE cores OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT cores MATCHES "^[1-9][0-9]*$")
  set(cores 1)
endif()
math(EXPR legs "@E2E_LEGS_PER_CORE@ * ${cores}")
if(DEFINED ENV{BRINDLE_E2E_LEGS} AND "$ENV{BRINDLE_E2E_LEGS}" MATCHES "^[1-9][0-9]*$")
  set(legs $ENV{BRINDLE_E2E_LEGS})
endif()
set(slots_file "${CMAKE_CURRENT_LIST_DIR}/e2e-legs.json")
file(WRITE ${slots_file} "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"e2e\": [{\"id\": \"legs\", \"slots\": ${legs}}]}]}\n")
set(CTEST_RESOURCE_SPEC_FILE ${slots_file}) # CTest's own name for the file of slots
