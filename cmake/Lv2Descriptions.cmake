# The LV2 bundle's .ttl descriptions are written by JUCE's LV2 wrapper while
# the plug-in builds. What they got wrong against the LV2 vocabularies is
# mended in that writer by scripts/juce-patches/03-lv2-descriptions.patch,
# not by rewriting its output afterwards: the fixes are to fixed text, and a
# patch that stops applying fails loudly in the bootstrap.
#
# A JUCE tree unpacked before the patch existed still builds, but its bundle
# fails Lv2Bundle.PassesTheValidator; say why while configuring.
file(STRINGS "${MORKHAAL_JUCE_DIR}/modules/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
     morkhaal_lv2_writer_mended LIMIT_COUNT 1 REGEX "doap:Project")
if(NOT morkhaal_lv2_writer_mended)
    message(WARNING
        "JUCE in ${MORKHAAL_JUCE_DIR} lacks scripts/juce-patches/03-lv2-descriptions.patch, "
        "so the LV2 bundle will not pass the validator: run scripts/bootstrap.sh to unpack JUCE again.")
endif()
