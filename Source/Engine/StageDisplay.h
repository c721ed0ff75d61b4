#pragma once

namespace skarn
{
/** Which pictures the editor's display draws for a stage. */
struct StageDisplay
{
    bool spectrum = false;  // the analyser behind it
    bool response = false;  // a frequency response curve
    bool transfer = false;  // a level transfer curve
};
} // namespace skarn
