#include "resample.h"

#include <algorithm>
#include <cmath>

namespace kestran {
namespace {

constexpr double kPi = 3.14159265358979323846;

double Sinc(double x) {
  if (x == 0.0) return 1.0;
  return std::sin(kPi * x) / (kPi * x);
}

double Lanczos3(double x) {
  x = std::fabs(x);
  return x < 3.0 ? Sinc(x) * Sinc(x / 3.0) : 0.0;
}

// Mitchell and Netravali, "Reconstruction Filters in Computer Graphics"
// (1988), with their recommended B = C = 1/3.
double Mitchell(double x) {
  constexpr double B = 1.0 / 3.0;
  constexpr double C = 1.0 / 3.0;
  x = std::fabs(x);
  if (x < 1.0) {
    return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x +
            (6 - 2 * B)) /
           6.0;
  }
  if (x < 2.0) {
    return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x +
            (-12 * B - 48 * C) * x + (8 * B + 24 * C)) /
           6.0;
  }
  return 0.0;
}

// The source pixels and weights that make one output pixel along one axis.
struct Taps {
  std::vector<uint32_t> index;
  std::vector<double> weight;
};

// Weights for resizing one axis from `in` to `out` pixels. Pixel centres sit at
// i + 0.5 on both axes; taps past the edge repeat the edge pixel.
std::vector<Taps> AxisTaps(uint32_t in, uint32_t out) {
  const double scale = static_cast<double>(out) / in;
  const bool reducing = scale < 1.0;
  double (*kernel)(double) = reducing ? Lanczos3 : Mitchell;
  const double radius = reducing ? 3.0 : 2.0;
  // When reducing, the kernel is stretched so that it spans every source
  // pixel an output pixel covers.
  const double stretch = reducing ? 1.0 / scale : 1.0;
  const double support = radius * stretch;
  std::vector<Taps> all(out);
  for (uint32_t o = 0; o < out; ++o) {
    const double centre = (o + 0.5) / scale - 0.5;
    const auto first = static_cast<long>(std::ceil(centre - support));
    const auto last = static_cast<long>(std::floor(centre + support));
    Taps& taps = all[o];
    double sum = 0.0;
    for (long s = first; s <= last; ++s) {
      const double w = kernel((static_cast<double>(s) - centre) / stretch);
      if (w == 0.0) continue;
      const long clamped = std::clamp(s, 0L, static_cast<long>(in) - 1);
      taps.index.push_back(static_cast<uint32_t>(clamped));
      taps.weight.push_back(w);
      sum += w;
    }
    // Normalised, so that a flat picture stays exactly flat.
    for (double& w : taps.weight) w /= sum;
  }
  return all;
}

float ToSample(double value, double ceiling) {
  return static_cast<float>(std::clamp(value, 0.0, ceiling));
}

}  // namespace

Picture Resample(const Picture& source, uint32_t width, uint32_t height) {
  if (width == source.width && height == source.height) return source;
  const std::vector<Taps> across = AxisTaps(source.width, width);
  const std::vector<Taps> down = AxisTaps(source.height, height);

  // Rows first, into a wide intermediate that keeps the filter's overshoot.
  std::vector<double> rows(size_t{width} * source.height * 4);
  for (uint32_t y = 0; y < source.height; ++y) {
    const float* in = &source.samples[size_t{y} * source.width * 4];
    double* out = &rows[size_t{y} * width * 4];
    for (uint32_t x = 0; x < width; ++x) {
      const Taps& taps = across[x];
      for (size_t t = 0; t < taps.index.size(); ++t) {
        const float* pixel = in + size_t{taps.index[t]} * 4;
        for (size_t c = 0; c < 4; ++c)
          out[size_t{x} * 4 + c] += taps.weight[t] * pixel[c];
      }
    }
  }

  Picture result{width, height, std::vector<float>(size_t{width} * height * 4)};
  for (uint32_t y = 0; y < height; ++y) {
    const Taps& taps = down[y];
    for (uint32_t x = 0; x < width; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (size_t t = 0; t < taps.index.size(); ++t) {
        const double* pixel = &rows[(size_t{taps.index[t]} * width + x) * 4];
        for (int c = 0; c < 4; ++c) sum[c] += taps.weight[t] * pixel[c];
      }
      float* out = &result.samples[(size_t{y} * width + x) * 4];
      // The filters' negative lobes can overshoot; clamp so that the result is
      // still a valid premultiplied pixel.
      out[3] = ToSample(sum[3], 1.0);
      for (int c = 0; c < 3; ++c) out[c] = ToSample(sum[c], out[3]);
    }
  }
  return result;
}

}  // namespace kestran
