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
        JUCE_WEB_BROWSER=1
        JUCE_USE_CURL=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        # Debian's setting checks derive the URI from the product name unless
        # it is given here as well.
        JucePlugin_LV2URI="urn:tesselworks:morkhaal")

include("${CMAKE_CURRENT_LIST_DIR}/WebResources.cmake")

target_sources(Morkhaal PRIVATE
    "${CMAKE_SOURCE_DIR}/Source/Editor/PluginEditor.cpp"
    "${CMAKE_SOURCE_DIR}/Source/Editor/HostKeyboardFocus.cpp"
    "${CMAKE_SOURCE_DIR}/Source/Editor/NativeFunctions.cpp"
    "${CMAKE_SOURCE_DIR}/Source/Editor/ResourceProvider.cpp")

# Only the provider sees the development folder, so switching the route on
# or off recompiles one file rather than the whole of JUCE.
set_source_files_properties("${CMAKE_SOURCE_DIR}/Source/Editor/ResourceProvider.cpp" PROPERTIES
    COMPILE_DEFINITIONS "MORKHAAL_WEBUI_DEV_ROOT=\"${MORKHAAL_WEBUI_DEV_ROOT}\"")

target_include_directories(Morkhaal PRIVATE "${CMAKE_SOURCE_DIR}/Source")

target_link_libraries(Morkhaal
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_gui_extra
        PkgConfig::MORKHAAL_SYSTEM_LIBS
        morkhaal_webui
        # Usage requirements of the engine would point back at this target's
        # own settings; linking is all it needs.
        $<LINK_ONLY:morkhaal_engine>
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

include("${CMAKE_CURRENT_LIST_DIR}/Lv2Descriptions.cmake")
