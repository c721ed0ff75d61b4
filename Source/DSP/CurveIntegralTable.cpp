#include "DSP/CurveIntegralTable.h"

#include <array>

namespace skarn::dsp
{
namespace
{
// Five-point Gauss-Legendre on [0, 1]: exact for polynomials up to degree 9,
// far below double rounding on one step of these smooth curves.
double integrate (CurveIntegralTable::Curve f, double from, double to)
{
    static constexpr std::array<double, 5> x { 0.0469100770306680, 0.2307653449471585, 0.5,
                                               0.7692346550528415, 0.9530899229693320 };
    static constexpr std::array<double, 5> w { 0.1184634425280945, 0.2393143352496832, 0.2844444444444444,
                                               0.2393143352496832, 0.1184634425280945 };
    const double width = to - from;
    double sum = 0.0;
    for (size_t k = 0; k < x.size(); ++k)
        sum += w[k] * f (from + width * x[k]);
    return sum * width;
}

double tanhCurve (double x) { return std::tanh (x); }

// Past 24, ln cosh x = x - ln 2 to within e^-48.
double logCoshTail (double a) { return a; }

double tapeCurve (double x) { return x / std::pow (std::pow (std::fabs (x), 2.5) + 1.0, 0.4); }

// (1 + u)^-0.4 with u = x^-2.5, integrated term by term: the curve is within
// 0.28 u^2 < 1e-8 of 1 - 0.4 u past 32.
double tapeTail (double a) { return a + (0.4 / 1.5) * std::pow (a, -1.5) - 0.07 * std::pow (a, -4.0); }

// ln cosh in closed form, for building its own antiderivative's table.
double logCoshExact (double x)
{
    const double a = std::fabs (x);
    return a + std::log1p (std::exp (-2.0 * a)) - 0.6931471805599453;
}

// Past 24, ln cosh x = x - ln 2 to within e^-48, so its antiderivative is
// x^2/2 - x ln 2 plus a constant.
double logCoshIntegralTail (double a) { return a * (0.5 * a - 0.6931471805599453); }

const CurveIntegralTable logCosh { tanhCurve, 24.0, 64, logCoshTail };
const SecondIntegralTable logCoshIntegral { tanhCurve, logCoshExact, 24.0, 32, logCoshIntegralTail };
const CurveIntegralTable tape { tapeCurve, 32.0, 64, tapeTail };
} // namespace

CurveIntegralTable::CurveIntegralTable (Curve curve, double limitToUse, int steps, Curve tailToUse)
    : limit (limitToUse), stepsPerUnit ((double) steps), tail (tailToUse)
{
    const auto count = (size_t) std::ceil (limit * steps) + 2;
    nodes.resize (count);

    const double h = 1.0 / stepsPerUnit;
    double value = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double x = (double) i * h;
        if (i > 0)
            value += integrate (curve, x - h, x);
        nodes[i] = { value, curve (x) * h };
    }

    tailOffset = (*this) (std::nextafter (limit, 0.0)) - tail (std::nextafter (limit, 0.0));
}

SecondIntegralTable::SecondIntegralTable (Curve curve, Curve integral, double limitToUse, int steps, Curve tailToUse)
    : limit (limitToUse), stepsPerUnit ((double) steps), tail (tailToUse)
{
    const auto count = (size_t) std::ceil (limit * steps) + 2;
    nodes.resize (count);

    const double h = 1.0 / stepsPerUnit;
    double value = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double x = (double) i * h;
        if (i > 0)
            value += integrate (integral, x - h, x);
        nodes[i] = { value, integral (x) * h, curve (x) * h * h };
    }

    tailOffset = (*this) (std::nextafter (limit, 0.0)) - tail (std::nextafter (limit, 0.0));
}

const CurveIntegralTable& logCoshTable() noexcept { return logCosh; }
const SecondIntegralTable& logCoshIntegralTable() noexcept { return logCoshIntegral; }
const CurveIntegralTable& tapeIntegralTable() noexcept { return tape; }
} // namespace skarn::dsp
