#pragma once

// Element-wise transcendental functions over arrays, vectorised, each result within 1 ulp of the
// exact value (the platform's element-wise function layer and the hot per-sample loops use them).
// n <= 0 does nothing; the output may be the input. Real-time safe: no allocation, lock or throw.
namespace qzv::accel::math {

void exp(float* y, const float* x, int n);
void exp(double* y, const double* x, int n);
void log(float* y, const float* x, int n);
void log(double* y, const double* x, int n);
void sin(float* y, const float* x, int n);
void sin(double* y, const double* x, int n);
void cos(float* y, const float* x, int n);
void cos(double* y, const double* x, int n);
void sincos(float* s, float* c, const float* x, int n);
void sincos(double* s, double* c, const double* x, int n);
void atan(float* y, const float* x, int n);
void atan(double* y, const double* x, int n);
// z = atan2(y, x).
void atan2(float* z, const float* y, const float* x, int n);
void atan2(double* z, const double* y, const double* x, int n);
// z = base^exponent.
void pow(float* z, const float* base, const float* exponent, int n);
void pow(double* z, const double* base, const double* exponent, int n);

} // namespace qzv::accel::math
