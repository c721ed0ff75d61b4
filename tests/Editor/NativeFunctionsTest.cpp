// The page's native functions, called directly: argument handling, answers,
// the frame's contents per stage kind and the settings object.
#include "Editor/NativeFunctions.h"
#include "Editor/PageInterface.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace morkhaal::test;
namespace native = skarn::native;

namespace
{
using Args = native::Args;

// Lists an object's property names in the order the object holds them, so comparing against a
// StringArray checks order as well as membership. Anything that is not an object gives an empty
// list.
juce::StringArray propertyNames (const juce::var& object)
{
    juce::StringArray names;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            names.add (p.name.toString());
    return names;
}

// Converts each element of a var array to double. A non-array gives an empty vector, so a size
// check also catches a missing property.
std::vector<double> numbersOf (const juce::var& array)
{
    std::vector<double> values;
    if (auto* a = array.getArray())
        for (const auto& v : *a)
            values.push_back ((double) v);
    return values;
}

// Prepares at 48 kHz with 512-sample blocks and runs one stereo block filled by fillSine, so the
// frame reads state left by processing rather than by a fresh instance.
void prepareAndRun (MorkhaalAudioProcessor& p)
{
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    fillSine (buffer, 0.5f, 1000.0, 48000.0);
    process (p, buffer);
}
} // namespace

TEST (NativeHelpers, ArrayOfKeepsNumbersAndZeroesTheNonFinite)
{
    // The three non-finite entries sit between finite ones, so the expected vector also shows that
    // positions are kept. NaN, +inf and -inf each become 0.0 in place rather than being dropped.
    const float values[] = { 1.5f, -60.0f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.25f };
    const auto array = native::arrayOf (values, std::size (values));

    ASSERT_TRUE (array.isArray());
    EXPECT_EQ (numbersOf (array), (std::vector<double> { 1.5, -60.0, 0.0, 0.0, 0.0, 0.25 }));
    // Every element must be stored as a double, including the zeroed ones and whole values such as
    // -60.
    for (const auto& v : *array.getArray())
        EXPECT_TRUE (v.isDouble());
}

TEST (NativeHelpers, ReadIntTruncatesTextsAndSaturates)
{
    struct Case { juce::var value; int expected; };
    // Doubles truncate toward zero, so 3.9 gives 3 and -3.9 gives -3. Texts are read from their
    // leading number, with leading spaces allowed, and text without a number gives 0. true gives
    // 1, and void and NaN give 0. Values past the int range, whether double or 64-bit, clamp to
    // its ends, so 2^40 gives INT_MAX.
    const Case cases[] = {
        { 7, 7 }, { 3.9, 3 }, { -3.9, -3 }, { "12abc", 12 }, { " -4", -4 }, { "abc", 0 }, { true, 1 },
        { juce::var(), 0 }, { 1.0e20, std::numeric_limits<int>::max() }, { -1.0e20, std::numeric_limits<int>::min() },
        { std::numeric_limits<double>::quiet_NaN(), 0 }, { (juce::int64) 1 << 40, std::numeric_limits<int>::max() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (native::readInt (c.value), c.expected) << c.value.toString();
}

TEST (NativeFrame, CarriesTheDisplayDataOfEachStageKind)
{
    MorkhaalAudioProcessor p;
    prepareAndRun (p);

    // Every frame starts with these four properties in this order, and each stage kind appends its
    // own after them.
    const juce::StringArray base { "input", "output", "clipping", "stage" };
    auto with = [&] (std::initializer_list<const char*> extra)
    {
        auto names = base;
        for (auto* e : extra)
            names.add (e);
        return names;
    };

    struct Case { std::vector<int> stages; juce::StringArray names; };
    // There are four groups. The first has a spectrum and a curve, the second adds a transfer
    // curve, and the third has only a spectrum. All other stages, the out-of-range 99 and -1
    // included, have only a transfer curve.
    const Case cases[] = {
        { { 0, 2, 4, 6, 7, 8, 9, 10, 26, 27 }, with ({ "spectrum", "curve" }) },
        { { 28, 29, 30, 31 }, with ({ "spectrum", "curve", "transfer" }) },
        { { 20, 21 }, with ({ "spectrum" }) },
        { { 1, 3, 5, 11, 16, 17, 19, 22, 23, 24, 25, 32, 99, -1 }, with ({ "transfer" }) },
    };

    for (const auto& c : cases)
    {
        for (const auto stage : c.stages)
        {
            const auto frame = native::getFrame (p, Args { stage });
            EXPECT_EQ (propertyNames (frame), c.names) << "stage " << stage;
            EXPECT_EQ ((int) frame["stage"], stage);
            EXPECT_TRUE (frame["clipping"].isBool());

            // Spectrum and curve always have 160 points and the transfer curve 129, whatever the
            // stage.
            const std::pair<const char*, size_t> sizes[] = { { "spectrum", 160 }, { "curve", 160 }, { "transfer", 129 } };
            for (const auto& [name, size] : sizes)
            {
                if (c.names.contains (name))
                {
                    EXPECT_EQ (numbersOf (frame[name]).size(), size) << "stage " << stage << " " << name;
                }
            }
        }
    }
}

TEST (NativeFrame, CurvesFollowTheStages)
{
    MorkhaalAudioProcessor p;
    setParam (p, "eq1_b2_gain", 12.0f);
    prepareAndRun (p);

    // A lifted band shows in EQ 1's curve; switched off, the curve is flat.
    const auto lifted = numbersOf (native::getFrame (p, Args { 0 })["curve"]);
    EXPECT_GT (*std::max_element (lifted.begin(), lifted.end()), 6.0);

    setParam (p, "eq1On", 0.0f);
    prepareAndRun (p);
    const auto off = native::getFrame (p, Args { 0 });
    // Switched off, the curve is 160 exact zeros, while the spectrum keeps its 160 points.
    EXPECT_EQ (numbersOf (off["curve"]), std::vector<double> (160, 0.0));
    EXPECT_EQ (numbersOf (off["spectrum"]).size(), 160u);

    // A stage without a transfer function reads as a straight line.
    for (const int stage : { 22, 99 })
    {
        const auto transfer = numbersOf (native::getFrame (p, Args { stage })["transfer"]);
        ASSERT_EQ (transfer.size(), 129u);
        // The straight line runs over 129 points from -1.6 to 1.6, a step of 3.2 / 128 = 0.025, so
        // index 64 is the midpoint at 0.
        EXPECT_NEAR (transfer.front(), -1.6, 1.0e-6);
        EXPECT_NEAR (transfer[64], 0.0, 1.0e-6);
        EXPECT_NEAR (transfer.back(), 1.6, 1.0e-6);
    }

    // A driven distortion bends its curve.
    const auto dist = numbersOf (native::getFrame (p, Args { 1 })["transfer"]);
    ASSERT_EQ (dist.size(), 129u);
    // Only the end point is checked: a magnitude under 1.6 is enough to tell the curve from the
    // straight line.
    EXPECT_LT (std::abs (dist.back()), 1.6);
}

TEST (NativeFrame, UsesTheSelectedStageWithoutAnArgument)
{
    MorkhaalAudioProcessor p;
    p.selectedStage = 20;
    // With no argument the frame follows selectedStage. An argument overrides it, only the first
    // of several arguments is read, and a numeric text is parsed.
    EXPECT_EQ ((int) native::getFrame (p, {})["stage"], 20);
    EXPECT_EQ ((int) native::getFrame (p, Args { 99, 0 })["stage"], 99);
    EXPECT_EQ ((int) native::getFrame (p, Args { "28" })["stage"], 28);
}

TEST (NativeFrame, AnUnpreparedProcessorReportsSilence)
{
    MorkhaalAudioProcessor p;
    const auto frame = native::getFrame (p, Args { 28 });

    // Before prepareToPlay both levels read -100, the value the test treats as silence, and every
    // spectrum bin sits at that same value.
    EXPECT_EQ ((double) frame["input"], -100.0);
    EXPECT_EQ ((double) frame["output"], -100.0);
    EXPECT_EQ (frame["clipping"], juce::var (false));
    EXPECT_EQ (numbersOf (frame["curve"]), std::vector<double> (160, 0.0));
    for (const auto level : numbersOf (frame["spectrum"]))
        EXPECT_EQ (level, -100.0);
}

TEST (NativeSettings, FreshInstanceAnswersInOrder)
{
    MorkhaalAudioProcessor p;
    const auto settings = native::getSettings (p, {});

    // The order of these names is part of what is checked, not just their presence.
    EXPECT_EQ (propertyNames (settings),
               juce::StringArray ({ "easyMode", "uiScale", "updateCheck", "offlineQuality", "antiAlias", "stage", "chain", "sampleRate", "version", "update", "presets" }));
    EXPECT_EQ (settings["easyMode"], juce::var (true));
    EXPECT_EQ (settings["uiScale"], juce::var (100));
    EXPECT_EQ (settings["updateCheck"], juce::var (true));
    EXPECT_EQ (settings["offlineQuality"], juce::var (false));
    EXPECT_EQ (settings["antiAlias"], juce::var (true));
    EXPECT_EQ (settings["stage"], juce::var (0));
    EXPECT_EQ (settings["chain"], juce::var ("0,1,2,3,4,5,6,20"));
    EXPECT_EQ ((double) settings["sampleRate"], 44100.0);
    // This is the version the update tests compare answers against.
    EXPECT_EQ (settings["version"], juce::var ("0.1.9"));
    EXPECT_EQ (settings["update"], juce::var (""));
    EXPECT_TRUE (settings["presets"].isObject());

    // Settings are read afresh on each call: the sample rate comes from the latest prepareToPlay,
    // and stage and easy mode come from the processor's fields.
    p.prepareToPlay (96000.0, 256);
    p.selectedStage = 5;
    p.easyMode = false;
    const auto later = native::getSettings (p, {});
    EXPECT_EQ ((double) later["sampleRate"], 96000.0);
    EXPECT_EQ (later["stage"], juce::var (5));
    EXPECT_EQ (later["easyMode"], juce::var (false));
}

TEST (NativeSetters, ClampAndAnswerWithTheStateAfterTheCall)
{
    MorkhaalAudioProcessor p;

    struct Case { const char* name; std::function<juce::var (const Args&)> call; Args args; juce::var expected; };
    // Every setter answers with the value in effect after the call. The cases share one processor
    // and run in order, so a case without arguments expects what the case before left; setStage
    // none answers 12 from "12 and more". setStage clamps to 0..31. setChain keeps 0 first and
    // drops the repeat, the non-number and 40 from "7,7,x,40,3". The boolean setters read only
    // their first argument, with "yes", 2 and 1 counting as true and 0 as false.
    const Case cases[] = {
        { "setStage 40", [&] (const Args& a) { return native::setStage (p, a); }, { 40 }, 31 },
        { "setStage -1", [&] (const Args& a) { return native::setStage (p, a); }, { -1 }, 0 },
        { "setStage 7.9", [&] (const Args& a) { return native::setStage (p, a); }, { 7.9 }, 7 },
        { "setStage text", [&] (const Args& a) { return native::setStage (p, a); }, { "12 and more" }, 12 },
        { "setStage none", [&] (const Args& a) { return native::setStage (p, a); }, {}, 12 },
        { "setStage huge", [&] (const Args& a) { return native::setStage (p, a); }, { 1.0e30 }, 31 },
        { "setChain 5", [&] (const Args& a) { return native::setChain (p, a); }, { "5" }, "0,5" },
        { "setChain number", [&] (const Args& a) { return native::setChain (p, a); }, { 20 }, "0,20" },
        { "setChain none", [&] (const Args& a) { return native::setChain (p, a); }, {}, "0,20" },
        { "setChain junk", [&] (const Args& a) { return native::setChain (p, a); }, { "7,7,x,40,3" }, "0,7,3" },
        { "setEasyMode false", [&] (const Args& a) { return native::setEasyMode (p, a); }, { false }, false },
        { "setEasyMode none", [&] (const Args& a) { return native::setEasyMode (p, a); }, {}, false },
        { "setEasyMode yes", [&] (const Args& a) { return native::setEasyMode (p, a); }, { "yes" }, true },
        { "setEasyMode 0", [&] (const Args& a) { return native::setEasyMode (p, a); }, { 0, true }, false },
        { "setUpdateCheck false", [&] (const Args& a) { return native::setUpdateCheck (p, a); }, { false }, false },
        { "setUpdateCheck none", [&] (const Args& a) { return native::setUpdateCheck (p, a); }, {}, false },
        { "setUpdateCheck 2", [&] (const Args& a) { return native::setUpdateCheck (p, a); }, { 2 }, true },
        { "setOfflineQuality true", [&] (const Args& a) { return native::setOfflineQuality (p, a); }, { true }, true },
        { "setOfflineQuality none", [&] (const Args& a) { return native::setOfflineQuality (p, a); }, {}, true },
        { "setOfflineQuality 0", [&] (const Args& a) { return native::setOfflineQuality (p, a); }, { 0 }, false },
        { "setAntiAlias false", [&] (const Args& a) { return native::setAntiAlias (p, a); }, { false }, false },
        { "setAntiAlias none", [&] (const Args& a) { return native::setAntiAlias (p, a); }, {}, false },
        { "setAntiAlias 1", [&] (const Args& a) { return native::setAntiAlias (p, a); }, { 1 }, true },
        { "openAccountPage", [&] (const Args& a) { return native::openAccountPage (a, {}); }, {}, true },
        { "openAccountPage plain http", [&] (const Args& a) { return native::openAccountPage (a, "http://site.invalid"); }, {}, true },
    };

    for (const auto& c : cases)
    {
        const auto result = c.call (c.args);
        // hasSameTypeAs keeps an answer from passing on value alone, so setUpdateCheck 2 must
        // answer the bool true, not the number 2.
        EXPECT_TRUE (result.hasSameTypeAs (c.expected) && result == c.expected)
            << c.name << ": " << result.toString() << " (" << c.expected.toString() << " expected)";
    }

    // Each field holds the last value its setter was given; updateCheck, for example, is true from
    // the final case "2".
    EXPECT_EQ (p.selectedStage.load(), 31);
    EXPECT_EQ (p.getChainOrder(), "0,7,3");
    EXPECT_FALSE (p.easyMode.load());
    EXPECT_TRUE (p.updateCheck.load());
    EXPECT_FALSE (p.offlineQuality.load());
}

TEST (NativeSetters, UIScaleResizesTheEditor)
{
    MorkhaalAudioProcessor p;
    juce::Component editor;
    editor.setSize (1240, 900);

    struct Case { Args args; int answer; int width; int height; };
    // The answer is clamped to 50..200 and truncated, and the editor is sized by that percentage
    // of 1240 by 900. So 75 gives 930 by 675, and 99.9 gives 99, with 1240 × 0.99 = 1227.6 rounded
    // to 1228. With no argument, the last scale of 99 stays.
    const Case cases[] = {
        { { 300 }, 200, 2480, 1800 },
        { { 75 }, 75, 930, 675 },
        { { 150 }, 150, 1860, 1350 },
        { { 10 }, 50, 620, 450 },
        { { "120" }, 120, 1488, 1080 },
        { { 99.9 }, 99, 1228, 891 },
        { {}, 99, 1228, 891 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (native::setUIScale (p, &editor, c.args), juce::var (c.answer));
        EXPECT_EQ (editor.getWidth(), c.width) << c.answer;
        EXPECT_EQ (editor.getHeight(), c.height) << c.answer;
    }

    // Without an editor the setting is still stored.
    EXPECT_EQ (native::setUIScale (p, nullptr, { 110 }), juce::var (110));
    // The scale is stored on the processor, so it is kept even with no editor to resize.
    EXPECT_EQ (p.uiScale.load(), 110);
}

TEST (NativeRegistration, EveryFunctionAnswersOnceBeforeReturning)
{
    MorkhaalAudioProcessor p;
    juce::Component editor;
    int frameRequests = 0;
    // The callback passed here counts the requests announced by the frame function.
    const auto options = native::withNativeFunctions ({}, editor, p, [&] { ++frameRequests; });
    const auto& functions = options.getNativeFunctions();

    // The page's contract is written from the same list.
    const juce::StringArray names (skarn::page::nativeFunctions, (int) std::size (skarn::page::nativeFunctions));
    // The sizes are equal and every listed name is found below, so neither side can hold an extra
    // entry.
    EXPECT_EQ (functions.size(), (size_t) names.size());

    for (const auto& name : names)
    {
        const auto found = functions.find (juce::Identifier (name));
        ASSERT_NE (found, functions.end()) << name;

        // The account page would open a browser in a build that names a site.
        if (name == "openAccountPage")
            continue;

        int calls = 0;
        // Each function is called with no arguments and must invoke its answer callback exactly
        // once by the time it returns.
        found->second ({}, [&] (juce::var) { ++calls; });
        EXPECT_EQ (calls, 1) << name;
    }

    // Announced before the frame request only, not before every call.
    EXPECT_EQ (frameRequests, 1);

    int calls = 0;
    juce::var answer;
    // Called through the registration, setUIScale answers like the direct call and resizes the
    // editor given to withNativeFunctions: 200 percent of 1240 is 2480.
    functions.at ("setUIScale") (Args { 200 }, [&] (juce::var v) { ++calls; answer = v; });
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (answer, juce::var (200));
    EXPECT_EQ (editor.getWidth(), 2480);
}
