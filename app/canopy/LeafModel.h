// The canopy's radiation model: the extinction coefficient of ellipsoidal
// leaf angle distributions (Campbell 1986, Agric. For. Meteorol. 36:317;
// Campbell & Norman 1998, eq. 15.4) and the leaf area index from the
// fraction of PAR that reaches the ground (Norman & Jarvis 1975, as
// simplified by Campbell & Norman 1989). Angles in radians unless named
// otherwise.
#pragma once

namespace canopy {

// Λ(x), the ellipse's relative surface area, in its exact form.
double leafLambda(double chi);
// The published approximation x + 1.774 (x + 1.182)^-0.733 (within 0.15 %
// of the exact form); kept for comparison with figures published with it.
double leafLambdaApprox(double chi);

// K(x, θ) = √(x² + tan²θ) / Λ(x), for a zenith angle below π/2.
double extinctionCoefficient(double chi, double zenith);
// The same with Λ(x) given (to compare with the approximation).
double extinctionCoefficient(double chi, double zenith, double lambda);

// A = 0.283 + 0.785 a - 0.159 a², for the leaf absorptivity a.
double absorptivityFactor(double absorptivity);

// L = [(1 - 1/(2K)) fb - 1] ln τ / [A (1 - 0.47 fb)] for 0 < τ < 1.
double laiFromTau(double tau, double k, double beamFraction, double absorptivity);
// The inverse: τ of a leaf area index.
double tauFromLai(double lai, double k, double beamFraction, double absorptivity);

// Campbell 1990: mean leaf angle θ̄ ≈ 9.65 (3 + x)^-1.65 (radians), and x of
// a mean leaf angle (0 for angles at and above 9.65 × 3^-1.65, vertical leaves).
double meanLeafAngleOfChi(double chi);
double chiOfMeanLeafAngle(double meanLeafAngle);

constexpr double kPi = 3.14159265358979323846;
inline double radians(double degrees) { return degrees * kPi / 180; }
inline double degrees(double radians) { return radians * 180 / kPi; }

}  // namespace canopy
