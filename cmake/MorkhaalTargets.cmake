# The JUCE modules are compiled once, inside the plug-in's shared-code
# library. Everything else (the engine library, tests, benchmarks, tools)
# compiles against the same headers and definitions and links that library,
# so all of them see one identical configuration of JUCE.
function(morkhaal_use_juce_headers target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Morkhaal,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Morkhaal,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
endfunction()

# For programs of our own: the engine plus the compiled JUCE modules.
function(morkhaal_link_engine target)
    morkhaal_use_juce_headers(${target})
    target_link_libraries(${target} PRIVATE morkhaal_engine Morkhaal)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
endfunction()
