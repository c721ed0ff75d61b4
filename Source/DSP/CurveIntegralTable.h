#pragma once

#include <cmath>
#include <vector>

namespace skarn::dsp
{
/** The antiderivative of an odd curve with no closed form, tabulated once on
    a uniform grid over 0..limit and read back by cubic Hermite interpolation
    between the nodes, with the curve itself as the slope at each node (so the
    error falls with the fourth power of the step). The antiderivative of an
    odd curve is even, so one side of zero is kept. Past the grid, where
    every curve tabulated here is all but flat, a closed tail takes over.

    Built by the constructor, which allocates: the tables are made when the
    engine library loads, never on the audio thread. Reading is lock-free
    and allocation-free from any thread. */
class CurveIntegralTable
{
public:
    using Curve = double (*) (double);

    /** `curve` is the odd function integrated; `tail` is any antiderivative of
        it valid from `limit` on (shifted here to meet the table there). */
    CurveIntegralTable (Curve curve, double limit, int stepsPerUnit, Curve tail);

    /** The antiderivative at x, 0 at x = 0. NaN gives NaN, an infinity infinity. */
    double operator() (double x) const noexcept
    {
        const double a = std::fabs (x);
        if (! (a < limit))
            return tail (a) + tailOffset;

        const double p = a * stepsPerUnit;
        const auto i = (size_t) p;
        const double t = p - (double) i;
        const Node& n0 = nodes[i];
        const Node& n1 = nodes[i + 1];

        const double t2 = t * t;
        const double t3 = t2 * t;
        return (2.0 * t3 - 3.0 * t2 + 1.0) * n0.value + (t3 - 2.0 * t2 + t) * n0.slope
             + (3.0 * t2 - 2.0 * t3) * n1.value + (t3 - t2) * n1.slope;
    }

    double getLimit() const noexcept { return limit; }

private:
    struct Node
    {
        double value;   // the antiderivative at the node
        double slope;   // the curve at the node times the step
    };

    std::vector<Node> nodes;
    double limit;
    double stepsPerUnit;
    Curve tail;
    double tailOffset = 0.0;
};

/** ln cosh x, the antiderivative of tanh; shared by every tanh-shaped curve. */
const CurveIntegralTable& logCoshTable() noexcept;

/** The antiderivative of the distortion's "Tape" curve, x / (|x|^2.5 + 1)^0.4. */
const CurveIntegralTable& tapeIntegralTable() noexcept;
} // namespace skarn::dsp
