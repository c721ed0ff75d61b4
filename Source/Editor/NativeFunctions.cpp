/*
 * Implements the functions the page calls through the web view and registers them by name. Most
 * read or store one setting on the processor and answer with the value now in force, so the page
 * can mirror it; the history and slot functions answer a small state object instead. handlerFor
 * wraps each function by its signature, binding the processor, the editor or the website, and
 * hands the answer straight to the completion.
 */
#include "Editor/NativeFunctions.h"

#include "Editor/PageInterface.h"
#include "Parameters/Params.h"
#include "Engine/Macros.h"
#include "Editor/PluginEditor.h"
#include "Presets/PresetManager.h"
#include "Editor/UpdateCheck.h"
#include "DSP/ClipStage.h"
#include "DSP/FilterStage.h"
#include "DSP/ParametricEQ.h"

#include <cmath>
#include <limits>

namespace skarn::native
{
namespace
{
namespace key = skarn::page::frame;

// Builds a fresh object from name/value pairs; releasing the unique_ptr into the var hands
// ownership to the var's reference count.
juce::var answer (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto object = std::make_unique<juce::DynamicObject>();
    for (const auto& [name, value] : properties)
        object->setProperty (name, value);
    return juce::var (object.release());
}

// The first argument through readInt, or the fallback when the page sent none; further arguments
// are ignored.
int argumentOr (const Args& args, int fallback)
{
    return args.isEmpty() ? fallback : readInt (args.getReference (0));
}

// Fills a local vector from the analyser, then converts it, so non-finite levels reach the page as
// 0.
juce::var spectrumOf (MorkhaalAudioProcessor& p)
{
    std::vector<float> levels;
    p.getAnalyser().readSpectrum (levels);
    return arrayOf (levels);
}

juce::var transferOf (const MorkhaalAudioProcessor& p, int stage)
{
    std::vector<float> curve;
    p.readTransferCurve (stage, curve);
    return arrayOf (curve);
}
} // namespace

// Reserves the full count first so the adds do not reallocate; each value crosses as a double.
juce::var arrayOf (const float* values, size_t count)
{
    juce::Array<juce::var> numbers;
    numbers.ensureStorageAllocated ((int) count);
    for (size_t i = 0; i < count; ++i)
        numbers.add (std::isfinite (values[i]) ? (double) values[i] : 0.0);
    return numbers;
}

int readInt (const juce::var& value)
{
    // The framework's own conversion casts doubles and 64-bit integers
    // straight to int, which is undefined for huge or non-finite values.
    if (value.isDouble())
    {
        const auto d = (double) value;
        if (std::isnan (d))
            return 0;
        // Truncates first, then clamps in double: 3e10 saturates to the int maximum and -2.7
        // becomes -2.
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), std::trunc (d));
    }

    if (value.isInt64())
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), (juce::int64) value);

    // Ints, bools and texts use the framework's own conversion.
    return (int) value;
}

juce::var getFrame (MorkhaalAudioProcessor& p, const Args& args)
{
    // The stage number goes on as the page sent it, without the clamp setStage applies.
    const auto stage = argumentOr (args, p.selectedStage.load());

    auto frame = std::make_unique<juce::DynamicObject>();
    frame->setProperty (key::input, (double) p.inputLevelDb.load());
    frame->setProperty (key::output, (double) p.outputLevelDb.load());
    frame->setProperty (key::clipping, p.clipped.load());
    frame->setProperty (key::stage, stage);

    // Each display flag gates one property, so the page gets only the data the stage shows; the
    // response curve is added only when readResponseCurve reports success.
    const auto display = p.getStageDisplay (stage);
    if (display.spectrum)
        frame->setProperty (key::spectrum, spectrumOf (p));

    if (std::vector<float> curve; display.response && p.readResponseCurve (stage, curve))
        frame->setProperty (key::curve, arrayOf (curve));

    if (display.transfer)
        frame->setProperty (key::transfer, transferOf (p, stage));

    return juce::var (frame.release());
}

juce::var getSettings (MorkhaalAudioProcessor& p, const Args&)
{
    return answer ({
        { "easyMode", p.easyMode.load() },
        { "uiScale", p.uiScale.load() },
        { "updateCheck", p.updateCheck.load() },
        { "offlineQuality", p.offlineQuality.load() },
        { "antiAlias", p.antiAliasing.load() },
        { "stage", p.selectedStage.load() },
        { "chain", p.getChainOrder() },
        { "sampleRate", p.getCurrentSampleRate() },
        { "version", juce::String (skarn::update::ownVersion()) },
        { "update", p.getLatestVersion() },
        { "presets", skarn::PresetManager::presetInfoFor (p) },
    });
}

juce::var setChain (MorkhaalAudioProcessor& p, const Args& args)
{
    if (! args.isEmpty())
    {
        // The scope spans only the chain change and ends before the chain is read back for the
        // answer.
        const skarn::EditHistory::Scope step (p.getEditHistory());
        p.setChainOrder (args.getReference (0).toString());
    }
    return p.getChainOrder();
}

juce::var setStage (MorkhaalAudioProcessor& p, const Args& args)
{
    if (! args.isEmpty())
        p.selectedStage.store (juce::jlimit (0, skarn::pid::numStages - 1, readInt (args.getReference (0))));
    return p.selectedStage.load();
}

juce::var setEasyMode (MorkhaalAudioProcessor& p, const Args& args)
{
    if (! args.isEmpty())
        p.easyMode.store ((bool) args.getReference (0));
    return p.easyMode.load();
}

juce::var setUIScale (MorkhaalAudioProcessor& p, juce::Component* editor, const Args& args)
{
    if (! args.isEmpty())
    {
        // A scale of 150 stores 150 and sets the editor to 1.5 times the design size, each side
        // rounded to the nearest pixel.
        p.uiScale.store (juce::jlimit (50, 200, readInt (args.getReference (0))));

        if (editor != nullptr)
        {
            const auto s = p.uiScale.load() / 100.0;
            editor->setSize (juce::roundToInt (skarn::page::designWidth * s),
                             juce::roundToInt (skarn::page::designHeight * s));
        }
    }

    return p.uiScale.load();
}

juce::var setUpdateCheck (MorkhaalAudioProcessor& p, const Args& args)
{
    if (! args.isEmpty())
        p.updateCheck.store ((bool) args.getReference (0));
    return p.updateCheck.load();
}

juce::var setOfflineQuality (MorkhaalAudioProcessor& p, const Args& args)
{
    if (! args.isEmpty())
        p.offlineQuality.store ((bool) args.getReference (0));
    return p.offlineQuality.load();
}

juce::var setAntiAlias (MorkhaalAudioProcessor& p, const Args& args)
{
    if (! args.isEmpty())
        p.antiAliasing.store ((bool) args.getReference (0));
    return p.antiAliasing.load();
}

juce::var openAccountPage (const Args&, const juce::String& website)
{
    auto site = website.trim();
    // Trailing slashes are stripped so the path joins with exactly one slash: "site//" becomes
    // "site" before "/account.php" is added.
    while (site.endsWithChar ('/'))
        site = site.dropLastCharacters (1);

    if (site.isNotEmpty())
    {
        const juce::URL page (site + "/account.php");
        // The browser opens only an address isPermittedAddress accepts.
        if (skarn::update::isPermittedAddress (page))
            page.launchInDefaultBrowser();
    }

    return true;
}

juce::var applyMacros (MorkhaalAudioProcessor& p, const Args&)
{
    return skarn::applyMacros (p);
}

juce::var loadPreset (MorkhaalAudioProcessor& p, const Args& args)
{
    // Declared in this order, the scope is destroyed before ownStep when the function returns,
    // after loadPreset has run under both.
    const skarn::EditHistory::WholeSettingChange ownStep (p.getEditHistory());
    const skarn::EditHistory::Scope step (p.getEditHistory());
    return skarn::PresetManager::loadPreset (p, args);
}

juce::var savePreset (MorkhaalAudioProcessor& p, const Args& args)
{
    return skarn::PresetManager::savePreset (p, args);
}

juce::var deletePreset (MorkhaalAudioProcessor& p, const Args& args)
{
    return skarn::PresetManager::deletePreset (p, args);
}

juce::var editState (MorkhaalAudioProcessor& p)
{
    auto& history = p.getEditHistory();
    return answer ({
        { "undo", history.numUndoSteps() > 0 },
        { "redo", history.numRedoSteps() > 0 },
        { "slot", skarn::AbSlots::nameOf (p.getAbSlots().getShown()) },
    });
}

namespace
{
juce::var editStateWithPresets (MorkhaalAudioProcessor& p)
{
    auto state = editState (p);
    // getDynamicObject cannot be null here: editState returns an object built by answer.
    state.getDynamicObject()->setProperty ("presets", skarn::PresetManager::presetInfoFor (p));
    return state;
}
} // namespace

juce::var getEdits (MorkhaalAudioProcessor& p, const Args&)
{
    return editState (p);
}

juce::var beginEdit (MorkhaalAudioProcessor& p, const Args&)
{
    p.getEditHistory().beginStep();
    return editState (p);
}

juce::var endEdit (MorkhaalAudioProcessor& p, const Args&)
{
    p.getEditHistory().endStep();
    return editState (p);
}

juce::var undo (MorkhaalAudioProcessor& p, const Args&)
{
    p.getEditHistory().undo();
    return editStateWithPresets (p);
}

juce::var redo (MorkhaalAudioProcessor& p, const Args&)
{
    p.getEditHistory().redo();
    return editStateWithPresets (p);
}

juce::var showSlot (MorkhaalAudioProcessor& p, const Args& args)
{
    if (! args.isEmpty())
    {
        const auto name = args.getReference (0).toString().trim();
        // Only A or B, in either case and with surrounding spaces trimmed, switches the slot; any
        // other name just reports the state.
        if (name.equalsIgnoreCase ("A"))
            p.getAbSlots().show (skarn::AbSlots::a);
        else if (name.equalsIgnoreCase ("B"))
            p.getAbSlots().show (skarn::AbSlots::b);
    }
    return editStateWithPresets (p);
}

juce::var copySlot (MorkhaalAudioProcessor& p, const Args&)
{
    p.getAbSlots().copyToOther();
    return editStateWithPresets (p);
}

namespace
{
using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;
using Handler = juce::WebBrowserComponent::NativeFunction;

// What a registered function may need besides its arguments.
struct Host
{
    juce::Component& editor;
    MorkhaalAudioProcessor& processor;
    std::function<void()> frameRequested;
};

// The function pointer's type picks the overload, so each registered name gets a handler matching
// its signature; this one serves the processor-and-arguments functions, and every function but
// getFrame gets an empty announce that the check below skips.
Handler handlerFor (const Host& host, juce::var (*function) (MorkhaalAudioProcessor&, const Args&))
{
    // Only the frame request is announced: the start-up benchmark times the
    // way to the page's first one.
    const auto announce = function == &getFrame ? host.frameRequested : std::function<void()>();
    // The processor is captured by reference and must outlive the web view; announce is a copy, so
    // the Host need not.
    return [&processor = host.processor, function, announce] (const Args& args, Completion done)
    {
        if (announce)
            announce();
        done (function (processor, args));
    };
}

Handler handlerFor (const Host& host, juce::var (*function) (MorkhaalAudioProcessor&, juce::Component*, const Args&))
{
    // Passes the editor's address so setUIScale can resize it.
    return [&processor = host.processor, &editor = host.editor, function] (const Args& args, Completion done)
    {
        done (function (processor, &editor, args));
    };
}

Handler handlerFor (const Host&, juce::var (*function) (const Args&, const juce::String&))
{
    return [function] (const Args& args, Completion done)
    {
        // The website is looked up on every call, not at registration.
        done (function (args, skarn::update::configuredWebsite()));
    };
}
} // namespace

juce::WebBrowserComponent::Options withNativeFunctions (juce::WebBrowserComponent::Options options,
                                                        juce::Component& editor,
                                                        MorkhaalAudioProcessor& processor,
                                                        std::function<void()> frameRequested)
{
    // Host lives only for this call; the handlers copy or bind what they need out of it.
    const Host host { editor, processor, std::move (frameRequested) };

// #name gives the page-visible name, and &name picks the handlerFor overload by the function's
// type.
#define MORKHAAL_REGISTER(name) options = options.withNativeFunction (#name, handlerFor (host, &name));
    MORKHAAL_PAGE_NATIVE_FUNCTIONS (MORKHAAL_REGISTER)
#undef MORKHAAL_REGISTER

    return options;
}
} // namespace skarn::native
