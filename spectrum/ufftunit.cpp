// The in-place radix-2 Fourier transform.
#include "ufftunit.h"

namespace ufftunit {

fftarray xr{};
fftarray xi{};
std::int32_t fftn = 0;
long double fftnorm = 0.0L;

} // namespace ufftunit
