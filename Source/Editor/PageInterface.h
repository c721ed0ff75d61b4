#pragma once

// What the editor and its page call each other by: the native functions, the
// events, the keys of a frame and the size the page is laid out for. The
// editor registers and sends exactly these; the page's contract module is
// written from them (tools/page-contract), so neither side can name
// something the other does not know. Plain constants, with no framework
// header, so a program built on the engine alone can read them too.

namespace skarn::page
{
// The page is laid out for this size; every window size is a uniform zoom of it.
inline constexpr int designWidth = 1240;
inline constexpr int designHeight = 900;

// Every function the page may call, by the name of its implementation in
// skarn::native (Editor/NativeFunctions.h), in the order they are
// registered. X is applied to each name.
#define MORKHAAL_PAGE_NATIVE_FUNCTIONS(X)                                                                            \
    X (getFrame) X (getSettings) X (setChain) X (setStage) X (applyMacros) X (setEasyMode) X (setUIScale)            \
    X (setUpdateCheck) X (setOfflineQuality) X (setAntiAlias) X (loadPreset) X (savePreset) X (deletePreset)          \
    X (openAccountPage) X (getEdits) X (beginEdit) X (endEdit) X (undo) X (redo) X (showSlot) X (copySlot)

#define MORKHAAL_PAGE_NAME_OF(name) #name,
inline constexpr const char* nativeFunctions[] = { MORKHAAL_PAGE_NATIVE_FUNCTIONS (MORKHAAL_PAGE_NAME_OF) };
#undef MORKHAAL_PAGE_NAME_OF

// The host has loaded one of its programs; carries the preset list object.
inline constexpr const char* presetLoadedEvent = "presetLoaded";

inline constexpr const char* events[] = { presetLoadedEvent };

// What a frame carries: levels, the clip flag and the stage it was asked
// for, and the display arrays the stage on show publishes.
namespace frame
{
    inline constexpr const char* input = "input";
    inline constexpr const char* output = "output";
    inline constexpr const char* clipping = "clipping";
    inline constexpr const char* stage = "stage";
    inline constexpr const char* spectrum = "spectrum";
    inline constexpr const char* curve = "curve";
    inline constexpr const char* transfer = "transfer";

    inline constexpr const char* scalarKeys[] = { input, output, clipping, stage };
    inline constexpr const char* arrayKeys[] = { spectrum, curve, transfer };
} // namespace frame
} // namespace skarn::page
