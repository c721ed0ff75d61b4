# Checks that the built LV2 bundle describes every parameter of the plug-in.
# Arguments: -DTTL=<path to dsp.ttl> -DEXPECTED=<parameter count>
if(NOT EXISTS "${TTL}")
    message(FATAL_ERROR "LV2 description not found: ${TTL}")
endif()
file(READ "${TTL}" description)
string(REGEX MATCHALL "a lv2:Parameter" found "${description}")
list(LENGTH found count)
if(NOT count EQUAL EXPECTED)
    message(FATAL_ERROR "LV2 description lists ${count} parameters, expected ${EXPECTED}")
endif()
message(STATUS "LV2 description lists ${count} parameters")
