/*
 * Implements the canopy formulas without shared state: Λ(x) feeds the extinction coefficient K,
 * and K, the beam fraction and the absorptivity factor A give the factor c that converts between τ
 * and leaf area index. The mean-leaf-angle pair converts between x and an angle.
 */
#include "LeafModel.h"

#include <algorithm>
#include <cmath>

namespace canopy {

double leafLambda(double chi) {
    // At x = 1 both branches' ε is 0 and their ratio tends to 1, so Λ = 1 + 1 = 2.
    if (chi == 1) return 2;
    if (chi < 1) {
        const double e = std::sqrt(1 - chi * chi);
        // asin(ε)/ε → 1 + ε²/6 as ε → 0.
        const double ratio = e < 1e-4 ? 1 + e * e / 6 : std::asin(e) / e;
        return chi + ratio;
    }
    // For x > 1, ε = √(1 - 1/x²), and the atanh ratio is scaled by 1/x.
    const double e = std::sqrt(1 - 1 / (chi * chi));
    // ln((1 + ε)/(1 - ε)) / (2ε) = atanh(ε)/ε → 1 + ε²/3 as ε → 0.
    const double ratio = e < 1e-4 ? 1 + e * e / 3 : std::atanh(e) / e;
    return chi + ratio / chi;
}

double leafLambdaApprox(double chi) { return chi + 1.774 * std::pow(chi + 1.182, -0.733); }

double extinctionCoefficient(double chi, double zenith, double lambda) {
    const double t = std::tan(zenith);
    return std::sqrt(chi * chi + t * t) / lambda;
}

double extinctionCoefficient(double chi, double zenith) { return extinctionCoefficient(chi, zenith, leafLambda(chi)); }

double absorptivityFactor(double a) { return 0.283 + 0.785 * a - 0.159 * a * a; }

namespace {
// L = c ln τ with c = [(1 - 1/(2K)) fb - 1] / [A (1 - 0.47 fb)].
double laiPerLnTau(double k, double fb, double a) {
    // For absorptivity 0.5–1 and beam fraction below 1, the numerator is negative and A is
    // positive, so c < 0 and ln τ < 0 give a positive L. With fb = 0 and a = 0.9: A ≈ 0.861, c ≈
    // -1.162, and τ = 0.5 gives L ≈ 0.805.
    return ((1 - 1 / (2 * k)) * fb - 1) / (absorptivityFactor(a) * (1 - 0.47 * fb));
}
}  // namespace

double laiFromTau(double tau, double k, double fb, double a) { return laiPerLnTau(k, fb, a) * std::log(tau); }

double tauFromLai(double lai, double k, double fb, double a) { return std::exp(lai / laiPerLnTau(k, fb, a)); }

double meanLeafAngleOfChi(double chi) { return 9.65 * std::pow(3 + chi, -1.65); }

// Angles above 9.65·3^-1.65 would give a negative x, so the result is clamped at 0.
double chiOfMeanLeafAngle(double meanLeafAngle) { return std::max(0.0, std::pow(meanLeafAngle / 9.65, -1 / 1.65) - 3); }

}  // namespace canopy
