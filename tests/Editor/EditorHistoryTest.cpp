// Undo, redo and A/B in the real web view: a drag of many pointer moves
// reaches the processor's history as one step, the page's keys take it back
// and bring it again, a key press in a text field leaves the history alone,
// and the A/B switch shows B in the processor and in the page's accent.
// These run under the private Xvfb of Editor.PageRunsInTheWebViewUnderXvfb.
#include "EditorHarness.h"

using namespace morkhaal::test;

namespace
{
// Pointer events built in the page with the dial's own coordinates: the web
// view gets no synthetic input from the window system under Xvfb.
const juce::String dragScript =
    "(() => { const dial = document.querySelector('#easy .knob[data-param=\"eq1_b2_gain\"] .knob-dial');"
    " if (!dial) return 'missing';"
    " const r = dial.getBoundingClientRect(); const x = r.left + r.width / 2; let y = r.top + r.height / 2;"
    " const send = (type, target) => target.dispatchEvent(new PointerEvent(type, { pointerId: 7, button: 0, buttons: 1,"
    "   clientX: x, clientY: y, bubbles: true, cancelable: true, isPrimary: true }));"
    " send('pointerdown', dial);"
    " for (let i = 0; i < 30; i++) { y -= 3; send('pointermove', dial); }"
    " send('pointerup', dial); return 'dragged'; })()";

juce::String keyScript (const juce::String& target, bool shift)
{
    return "(() => { const t = " + target + "; if (!t) return 'missing';"
           " t.dispatchEvent(new KeyboardEvent('keydown', { key: '" + juce::String (shift ? "Z" : "z") + "', ctrlKey: true, shiftKey: "
           + (shift ? "true" : "false") + ", bubbles: true, cancelable: true })); return 'pressed'; })()";
}

// The knob's value field, opened for typing as a click on the readout opens it.
const juce::String openFieldScript =
    "(() => { const k = document.querySelector('#easy .knob[data-param=\"eq1_b2_gain\"]');"
    " k.querySelector('.knob-readout').click(); const f = k.querySelector('.knob-input'); f.value = '9';"
    " return document.activeElement === f ? 'typing' : 'unfocused'; })()";

const juce::String fieldScript = "document.querySelector('#easy .knob[data-param=\"eq1_b2_gain\"] .knob-input')";

struct HistoryPage
{
    HistoryPage() { p.updateCheck = false; }

    bool open()
    {
        editor.reset (dynamic_cast<MorkhaalAudioProcessorEditor*> (p.createEditor()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        page.reset();
        return true;
    }

    bool loaded() { return page.answers (pageVersionScript, "v0.1.9"); }

    float gain (int band) const { return p.parameters.getRawParameterValue ("eq1_b" + juce::String (band) + "_gain")->load(); }

    const NoApplicationScope noApplication;
    MorkhaalAudioProcessor p { createMorkhaalEditor };
    std::unique_ptr<MorkhaalAudioProcessorEditor> editor;
    PageQuery page { [this] { return editor.get(); } };
};
} // namespace

TEST (EditorPage, ADragIsOneUndoStepAndTextFieldsKeepTheirOwnKeys)
{
    MORKHAAL_EDITOR_PAGE_ONLY();
    HistoryPage h;
    auto& history = h.p.getEditHistory();
    const auto start = h.gain (2);
    float dragged = 0.0f;

    Script script ({
        { "open", [&] { return h.open(); } },
        { "page loaded", [&] { return h.loaded(); } },
        { "drag the easy view's gain", [&] { return h.page.answers (dragScript, "dragged"); } },
        { "one step, both bands moved", [&]
          {
              dragged = h.gain (2);
              return history.numUndoSteps() == 1 && ! history.isStepOpen() && dragged > start + 1.0f
                     && std::abs (h.gain (3) - dragged) < 1.0e-4f;
          } },
        { "Ctrl+Z on the page", [&] { return h.page.answers (keyScript ("document.body", false), "pressed"); } },
        { "the drag is taken back whole", [&]
          {
              return history.numUndoSteps() == 0 && history.numRedoSteps() == 1 && std::abs (h.gain (2) - start) < 1.0e-4f
                     && std::abs (h.gain (3) - start) < 1.0e-4f;
          } },
        { "the page follows", [&] { return h.page.answers ("String(document.querySelectorAll('.edit-step')[1].disabled)", "false"); } },
        { "type into the value field", [&] { return h.page.answers (openFieldScript, "typing"); } },
        { "Ctrl+Z and Ctrl+Shift+Z in the field", [&]
          {
              return h.page.answers ("[" + keyScript (fieldScript, false) + ", " + keyScript (fieldScript, true) + "].join()",
                                     "pressed,pressed");
          } },
        { "leave the field unchanged", [&]
          {
              return h.page.answers ("(() => { const f = " + fieldScript + "; f.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return 'left'; })()",
                                     "left");
          } },
        { "the history is as it was", [&]
          {
              return h.page.answers ("'settled'", "settled") && history.numUndoSteps() == 0 && history.numRedoSteps() == 1
                     && std::abs (h.gain (2) - start) < 1.0e-4f;
          } },
        { "Ctrl+Shift+Z on the page", [&] { return h.page.answers (keyScript ("document.body", true), "pressed"); } },
        { "the drag comes back", [&] { return history.numUndoSteps() == 1 && std::abs (h.gain (2) - dragged) < 1.0e-4f; } },
        { "show B", [&] { return h.page.answers ("(() => { document.querySelectorAll('.compare .slot')[1].click(); return 'clicked'; })()", "clicked"); } },
        { "the processor shows B", [&] { return h.p.getAbSlots().getShown() == skarn::AbSlots::b; } },
        { "the page speaks in B's accent", [&] { return h.page.answers ("String(document.documentElement.classList.contains('slot-b'))", "true"); } },
        { "close", [&] { h.editor.reset(); return true; } },
    });

    EXPECT_EQ (script.run(), "") << "this step never finished; last answer: " << h.page.latestAnswer();
}
