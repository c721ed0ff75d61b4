# JUCE is compiled in two configurations, and no program ever holds both:
#
#   morkhaal_juce  the audio modules, for the engine and for every program
#                  built on the engine alone (tools, benchmarks, engine
#                  tests). No web view, no curl, no plug-in client.
#   Morkhaal       the plug-in's shared code (cmake/Plugin.cmake): every
#                  module with the web view, curl and the plug-in client, for
#                  the plug-in itself and for the programs that open its
#                  editor.
#
# Our own sources are compiled against the headers and definitions of the
# configuration they are linked with, so the engine's sources are compiled
# once for each (Source/CMakeLists.txt).
#
# juce_audio_processors declares juce_gui_extra as a dependency (an editor is
# a Component), so morkhaal_juce still compiles the GUI modules; it does so
# with JUCE_WEB_BROWSER=0 and JUCE_USE_CURL=0 and links neither GTK, WebKit
# nor curl.
# Definitions both JUCE configurations share. JUCE's polyphase IIR
# oversampler zeroes its tiny filter states at the end of every block, so
# its output (and, through a distortion, the audible result) depended on
# how the host cut the audio into blocks: an offline bounce with another
# block size came out different. The processor runs with denormals flushed
# (juce::ScopedNoDenormals), which is what the snapping guarded against.
set(MORKHAAL_JUCE_SHARED_DEFINITIONS
    JUCE_DSP_ENABLE_SNAP_TO_ZERO=0)

add_library(morkhaal_juce STATIC)
target_link_libraries(morkhaal_juce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
    PUBLIC
        PkgConfig::MORKHAAL_SYSTEM_LIBS
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
target_compile_definitions(morkhaal_juce PUBLIC
    ${MORKHAAL_JUCE_SHARED_DEFINITIONS}
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0)

# Compiles a target against the headers and definitions of one JUCE
# configuration (morkhaal_juce or Morkhaal) without linking it.
function(morkhaal_compile_against target juce_target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${juce_target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${juce_target},COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
endfunction()

# A program of our own on the engine alone.
function(morkhaal_link_engine target)
    morkhaal_compile_against(${target} morkhaal_juce)
    target_link_libraries(${target} PRIVATE morkhaal_engine morkhaal_juce)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
endfunction()

# A program that opens the editor: the plug-in's shared code, which holds
# the engine, the editor and JUCE in the plug-in's configuration.
function(morkhaal_link_plugin target)
    morkhaal_compile_against(${target} Morkhaal)
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/Source")
    target_link_libraries(${target} PRIVATE Morkhaal)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
endfunction()
