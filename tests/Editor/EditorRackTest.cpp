// The chain rack in the real web view: a stage added from the picker, a
// block dragged to a new place through pointer events and one taken out each
// reach the processor's chain, and a selected stage becomes the one the page
// asks frames for. Runs under the private Xvfb the Editor tests start.
#include "EditorHarness.h"
#include "TestHelpers.h"

using namespace morkhaal::test;

namespace
{
/** Clicks the append button, then the picker's entry with this text. */
juce::String addFromPicker (const juce::String& kind)
{
    return "(() => {"
           "  document.querySelector('#chain .chain-append').click();"
           "  const entry = [...document.querySelectorAll('.stage-picker-item')].find((b) => b.textContent === '" + kind + "');"
           "  if (!entry) return 'no entry';"
           "  entry.click();"
           "  return 'added';"
           "})()";
}

/** Presses a block on its kind line, moves in steps to a fraction of another
    block's height, and releases there: the pointer events a mouse sends. */
juce::String dragBlock (int stage, int overStage, double fraction)
{
    return "(() => {"
           "  const block = (s) => document.querySelector('#chain .chain-stage[data-stage=\"' + s + '\"]');"
           "  const pressed = block(" + juce::String (stage) + ");"
           "  const kind = pressed.querySelector('.chain-kind').getBoundingClientRect();"
           "  const over = block(" + juce::String (overStage) + ").getBoundingClientRect();"
           "  const x = kind.left + 10, from = kind.top + kind.height / 2, to = over.top + over.height * " + juce::String (fraction) + ";"
           "  const fire = (type, y, buttons) => pressed.dispatchEvent(new PointerEvent(type, {"
           "    bubbles: true, cancelable: true, pointerId: 7, pointerType: 'mouse', isPrimary: true,"
           "    button: 0, buttons, clientX: x, clientY: y }));"
           "  fire('pointerdown', from, 1);"
           "  for (let i = 1; i <= 6; i++) fire('pointermove', from + (to - from) * i / 6, 1);"
           "  fire('pointerup', to, 0);"
           "  return 'dragged';"
           "})()";
}

/** A press and release in place on a block: a click, which selects it. */
juce::String clickBlock (int stage)
{
    return "(() => {"
           "  const b = document.querySelector('#chain .chain-stage[data-stage=\"" + juce::String (stage) + "\"]');"
           "  const r = b.querySelector('.chain-kind').getBoundingClientRect();"
           "  const fire = (type, buttons) => b.dispatchEvent(new PointerEvent(type, {"
           "    bubbles: true, cancelable: true, pointerId: 8, pointerType: 'mouse', isPrimary: true,"
           "    button: 0, buttons, clientX: r.left + 10, clientY: r.top + 2 }));"
           "  fire('pointerdown', 1);"
           "  fire('pointerup', 0);"
           "  return 'clicked';"
           "})()";
}

const juce::String rackChain =
    "[...document.querySelectorAll('#chain .chain-stage')].map((b) => b.dataset.stage).join(',')";

// The page's own state module, the instance the page runs on.
const juce::String importState =
    "(window.__morkhaalState ? 'yes' : (import('./core/state.js').then((m) => { window.__morkhaalState = m; }), 'no'))";
const juce::String frameStage = "String(window.__morkhaalState.frame.stage)";
} // namespace

TEST (EditorPage, RackEditsReachTheProcessorsChain)
{
    MORKHAAL_EDITOR_PAGE_ONLY();
    const NoApplicationScope noApplication;

    MorkhaalAudioProcessor p { createMorkhaalEditor };
    p.easyMode = false;
    std::unique_ptr<MorkhaalAudioProcessorEditor> editor;
    PageQuery page ([&] { return editor.get(); });

    Script script ({
        { "open", [&]
          {
              editor.reset (dynamic_cast<MorkhaalAudioProcessorEditor*> (p.createEditor()));
              editor->addToDesktop (0);
              editor->setVisible (true);
              return true;
          } },
        { "page loaded with its settings", [&] { return page.answers (pageVersionScript, "v0.1.9"); } },
        { "rack drawn from the processor's chain", [&] { return page.answers (rackChain, p.getChainOrder()); } },
        { "state module", [&] { return page.answers (importState, "yes"); } },

        { "add a phaser from the picker", [&] { return page.answers (addFromPicker ("Phaser"), "added"); } },
        { "processor runs it at the end", [&] { return p.getChainOrder() == "0,1,2,3,4,5,6,20,22"; } },
        { "the added stage is selected", [&] { return p.selectedStage.load() == 22; } },

        { "drag DIST 2 onto the upper half of EQ 2", [&] { return page.answers (dragBlock (3, 2, 0.25), "dragged"); } },
        { "processor follows the drag", [&] { return p.getChainOrder() == "0,1,3,2,4,5,6,20,22"; } },

        { "remove DIST 1", [&] { return page.answers ("(document.querySelector('#chain .chain-stage[data-stage=\"1\"] .chain-remove').click(), 'removed')", "removed"); } },
        { "processor follows the removal", [&] { return p.getChainOrder() == "0,3,2,4,5,6,20,22"; } },
        { "rack redrawn", [&] { return page.answers (rackChain, "0,3,2,4,5,6,20,22"); } },

        { "select EQ 3", [&] { return page.answers (clickBlock (4), "clicked"); } },
        { "processor told", [&] { return p.selectedStage.load() == 4; } },
        { "the next frame is EQ 3's", [&] { return page.answers (frameStage, "4"); } },

        { "close", [&] { editor.reset(); return true; } },
    });

    EXPECT_EQ (script.run(), "") << "this step never finished";
    EXPECT_EQ (p.getChainOrder(), "0,3,2,4,5,6,20,22");
    editor.reset();
}
