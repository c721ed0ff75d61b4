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

/** The second antiderivative G of an odd curve f whose first antiderivative
    F is known (and even), for second-order anti-aliasing: G is odd, so one
    side of zero is kept. A second-order step takes G's second differences,
    which follow G'' = f, so the interpolation is quintic Hermite with G, F
    and f at each node: G'' comes out continuous across the nodes and within
    the fourth power of the step of f, where a cubic would leave it
    discontinuous and only within the square. Past the grid a closed tail
    takes over, as for CurveIntegralTable. Built when the engine library
    loads; reading it is lock-free and allocation-free. */
class SecondIntegralTable
{
public:
    using Curve = double (*) (double);

    /** `integral` is F (even, 0 at 0) and `curve` f; `tail` is any
        antiderivative of F valid from `limit` on. */
    SecondIntegralTable (Curve curve, Curve integral, double limit, int stepsPerUnit, Curve tail);

    /** G at x, 0 at x = 0 and odd. NaN gives NaN, an infinity infinity. */
    double operator() (double x) const noexcept
    {
        const double a = std::fabs (x);
        double g;
        if (! (a < limit))
        {
            g = tail (a) + tailOffset;
        }
        else
        {
            const double p = a * stepsPerUnit;
            const auto i = (size_t) p;
            const double t = p - (double) i;
            const Node& n0 = nodes[i];
            const Node& n1 = nodes[i + 1];

            const double t2 = t * t;
            const double t3 = t2 * t;
            const double t4 = t2 * t2;
            const double t5 = t4 * t;
            const double rise = 10.0 * t3 - 15.0 * t4 + 6.0 * t5;
            g = n0.value + (n1.value - n0.value) * rise
              + (t - 6.0 * t3 + 8.0 * t4 - 3.0 * t5) * n0.slope + (-4.0 * t3 + 7.0 * t4 - 3.0 * t5) * n1.slope
              + (0.5 * t2 - 1.5 * t3 + 1.5 * t4 - 0.5 * t5) * n0.curvature + (0.5 * t3 - t4 + 0.5 * t5) * n1.curvature;
        }
        return x < 0.0 ? -g : g;
    }

private:
    struct Node
    {
        double value;       // G at the node
        double slope;       // F at the node times the step
        double curvature;   // f at the node times the step squared
    };

    std::vector<Node> nodes;
    double limit;
    double stepsPerUnit;
    Curve tail;
    double tailOffset = 0.0;
};

/** ln cosh x, the antiderivative of tanh; shared by every tanh-shaped curve. */
const CurveIntegralTable& logCoshTable() noexcept;

/** The antiderivative of ln cosh, for the tanh-shaped curves at second order. */
const SecondIntegralTable& logCoshIntegralTable() noexcept;

/** The antiderivative of the distortion's "Tape" curve, x / (|x|^2.5 + 1)^0.4. */
const CurveIntegralTable& tapeIntegralTable() noexcept;
} // namespace skarn::dsp
