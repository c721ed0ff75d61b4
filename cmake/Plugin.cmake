# The plug-in in its three formats. Included from the top-level list so that
# the artefacts land in build/Morkhaal_artefacts/<config>/.
juce_add_plugin(Morkhaal
    VERSION 0.1.9
    COMPANY_NAME "Tessel Works"
    PRODUCT_NAME "Morkhaal"
    BUNDLE_ID com.tesselworks.morkhaal
    PLUGIN_MANUFACTURER_CODE Tswk
    PLUGIN_CODE Mrkh
    FORMATS Standalone VST3 LV2
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    NEEDS_WEB_BROWSER TRUE
    NEEDS_CURL TRUE
    VST3_CATEGORIES Fx Distortion
    LV2URI "urn:tesselworks:morkhaal"
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_compile_definitions(Morkhaal
    PUBLIC
        ${MORKHAAL_JUCE_SHARED_DEFINITIONS}
        JUCE_WEB_BROWSER=1
        JUCE_USE_CURL=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        # Debian's setting checks derive the URI from the product name unless
        # it is given here as well.
        JucePlugin_LV2URI="urn:tesselworks:morkhaal")

include("${CMAKE_CURRENT_LIST_DIR}/WebResources.cmake")

# The editor side: the window, the web view's resources, the page's native
# functions, the update check, the keyboard focus and the entry point that
# gives the engine's processor this editor. The engine's own sources join
# this target from Source/CMakeLists.txt.
file(GLOB morkhaal_editor_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/Source/Editor/*.cpp")
target_sources(Morkhaal PRIVATE ${morkhaal_editor_sources})

# Only the provider sees the development folder, so switching the route on
# or off recompiles one file rather than the whole of JUCE.
set_source_files_properties("${CMAKE_SOURCE_DIR}/Source/Editor/ResourceProvider.cpp" PROPERTIES
    COMPILE_DEFINITIONS "MORKHAAL_WEBUI_DEV_ROOT=\"${MORKHAAL_WEBUI_DEV_ROOT}\"")

# Where the update check asks and where the account page lives. Both are
# empty unless the build names them: with no update server the check never
# makes a request, and with no site openAccountPage opens nothing.
set(MORKHAAL_UPDATE_ENDPOINT "" CACHE STRING "Scheme and host of the update server (https), or empty for none")
set(MORKHAAL_WEBSITE "" CACHE STRING "Scheme and host of the maker's web site (https), or empty for none")
set_source_files_properties("${CMAKE_SOURCE_DIR}/Source/Editor/UpdateCheck.cpp" PROPERTIES COMPILE_DEFINITIONS
    "MORKHAAL_UPDATE_ENDPOINT=\"${MORKHAAL_UPDATE_ENDPOINT}\";MORKHAAL_WEBSITE=\"${MORKHAAL_WEBSITE}\"")

target_include_directories(Morkhaal PRIVATE "${CMAKE_SOURCE_DIR}/Source")

target_link_libraries(Morkhaal
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_gui_extra
        PkgConfig::MORKHAAL_SYSTEM_LIBS
        morkhaal_webui
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

include("${CMAKE_CURRENT_LIST_DIR}/Lv2Descriptions.cmake")
