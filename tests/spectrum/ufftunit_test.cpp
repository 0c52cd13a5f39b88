// The radix-2 transform against a direct sum and FFTW, and its exact cases.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef QUINDLE_HAVE_FFTW3L
#include <fftw3.h>
#endif

#include "reference.h"
#include "ufftunit.h"

namespace {

using ufftunit::fft;
using ufftunit::fftarray;
using ufftunit::fftn;
using ufftunit::fftnorm;
using ufftunit::pow2;
using ufftunit::startnorm;

class Fft : public ::testing::Test {
protected:
    // The expected values below are computed from the global fftnorm, so it is put back to its
    // starting value before each test, whatever ran earlier in the process.
    void SetUp() override { fftnorm = startnorm(); }
};

// Every element gets a distinct value, so any stray write shows.
void fillrandom(fftarray& a, std::mt19937_64& rng, long double lo, long double hi) {
    std::uniform_real_distribution<long double> d(lo, hi);
    for (long double& x : a)
        x = d(rng);
}

// The transform may write elements 1 to n only, so element 0 and everything past n must compare
// equal bit for bit. A failed ASSERT_EQ leaves just this helper at the first stray write; the
// calling test goes on.
void expectuntouched(const fftarray& after, const fftarray& before, int n, const char* name) {
    EXPECT_EQ(after[0], before[0]) << name << "[0]";
    for (int i = n + 1; i < int(after.size()); ++i)
        ASSERT_EQ(after[i], before[i]) << name << "[" << i << "] with N = " << n;
}

// An error bound of a few ulps per stage, relative to the largest output size possible for
// this input (fftnorm times the sum of the input moduli).
long double tolerance(int m, const std::vector<long double>& re,
                      const std::vector<long double>& im) {
    long double sum = 0.0L;
    for (std::size_t i = 0; i < re.size(); ++i)
        sum += std::fabs(re[i]) + std::fabs(im[i]);
    // With m = 10 this allows 12 epsilons of the largest possible output. An all-zero input gives
    // a tolerance of zero.
    return (m + 2) * LDBL_EPSILON * fftnorm * sum;
}

struct RandomCase {
    int m;
    // Sign of the transform's exponent: -1 is forward, 1 is inverse.
    int direction;
    bool levels; // a frame of sample levels with zero imaginary parts, as the view passes
    std::uint64_t seed;
};

class FftRandom : public Fft, public ::testing::WithParamInterface<RandomCase> {};

TEST_P(FftRandom, MatchesTheDirectSumAndFftwAndLeavesTheRestAlone) {
    const RandomCase c = GetParam();
    const int n = 1 << c.m;
    std::mt19937_64 rng(c.seed);
    fftarray re, im;
    fillrandom(re, rng, -300.0L, 300.0L);
    fillrandom(im, rng, -300.0L, 300.0L);
    // Only elements 1 to n are replaced. Element 0 and the tail keep their random values, which
    // the untouched checks rely on.
    if (c.levels) {
        std::uniform_int_distribution<int> level(0, 255);
        for (int i = 1; i <= n; ++i) {
            re[i] = level(rng);
            im[i] = 0.0L;
        }
    }
    // The transform works in place, so the input has to be copied before the call.
    const fftarray re0 = re, im0 = im;
    // Sample t lies in element t + 1; the references count from zero, so the copies start one
    // element in.
    const std::vector<long double> xre(re.begin() + 1, re.begin() + 1 + n),
        xim(im.begin() + 1, im.begin() + 1 + n);

    fft(re, im, c.m, c.direction);

    EXPECT_EQ(fftn, n);
    expectuntouched(re, re0, n, "re");
    expectuntouched(im, im0, n, "im");

    const long double tol = tolerance(c.m, xre, xim);
    const reference::Spectrum direct = reference::directdft(xre, xim, c.direction, fftnorm);
    for (int k = 0; k < n; ++k) {
        ASSERT_TRUE(reference::closeto(re[k + 1], direct.re[k], tol)) << "bin " << k;
        ASSERT_TRUE(reference::closeto(im[k + 1], direct.im[k], tol)) << "bin " << k;
    }

#ifdef QUINDLE_HAVE_FFTW3L
    fftwl_complex* in = fftwl_alloc_complex(n);
    fftwl_complex* out = fftwl_alloc_complex(n);
    // FFTW_FORWARD also means a negative exponent, so the signs of both transforms agree.
    fftwl_plan plan = fftwl_plan_dft_1d(n, in, out, c.direction < 0 ? FFTW_FORWARD : FFTW_BACKWARD,
                                        FFTW_ESTIMATE);
    // The input is filled after planning, since FFTW may overwrite the buffers while it plans with
    // flags other than FFTW_ESTIMATE.
    for (int t = 0; t < n; ++t) {
        in[t][0] = xre[t];
        in[t][1] = xim[t];
    }
    fftwl_execute(plan);
    // FFTW does not normalise, hence the factor fftnorm. EXPECT rather than ASSERT keeps a
    // mismatch from returning before the plan and the buffers are released.
    for (int k = 0; k < n; ++k) {
        EXPECT_TRUE(reference::closeto(re[k + 1], out[k][0] * fftnorm, tol)) << "bin " << k;
        EXPECT_TRUE(reference::closeto(im[k + 1], out[k][1] * fftnorm, tol)) << "bin " << k;
    }
    fftwl_destroy_plan(plan);
    fftwl_free(in);
    fftwl_free(out);
#else
    // The comparisons above have already run by now, and a failure they recorded still fails the
    // test despite the skip.
    GTEST_SKIP()
        << "FFTW's long-double library is not installed; compared with the direct sum only";
#endif
}

// Ten exponents, two directions and two kinds of input make 40 cases with seeds 1 to 40; m = 3,
// forward, levels gets seed 9. A case inserted in the middle shifts the seeds of all later ones.
std::vector<RandomCase> randomcases() {
    std::vector<RandomCase> cases;
    std::uint64_t seed = 1;
    for (int m = 1; m <= 10; ++m)
        for (int direction : {-1, 1})
            for (bool levels : {true, false})
                cases.push_back({m, direction, levels, seed++});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SeededInputs, FftRandom, ::testing::ValuesIn(randomcases()),
                         [](const ::testing::TestParamInfo<RandomCase>& info) {
                             // Names such as m7_forward_levels must be unique within the suite.
                             // The seed is not part of them, so two cases differing only in seed
                             // would clash.
                             const RandomCase& c = info.param;
                             return "m" + std::to_string(c.m) +
                                    (c.direction < 0 ? "_forward" : "_inverse") +
                                    (c.levels ? "_levels" : "_complex");
                         });

TEST_F(Fft, NonPositiveExponentOnlyScalesElementOne) {
    for (int m : {0, -1, -3, std::numeric_limits<std::int32_t>::min()}) {
        std::mt19937_64 rng(99);
        fftarray re, im;
        fillrandom(re, rng, -10.0L, 10.0L);
        fillrandom(im, rng, -10.0L, 10.0L);
        const fftarray re0 = re, im0 = im;
        // Cleared on each pass so that the 1 expected below must come from this call.
        fftn = 0;
        fft(re, im, m, -1);
        EXPECT_EQ(fftn, 1) << "m = " << m;
        EXPECT_EQ(re[1], re0[1] * fftnorm) << "m = " << m;
        EXPECT_EQ(im[1], im0[1] * fftnorm) << "m = " << m;
        expectuntouched(re, re0, 1, "re");
        expectuntouched(im, im0, 1, "im");
    }
}

// 3 + 1 = 4 lands in element 1 and 3 - 1 = 2 in element 2, each times fftnorm. These small
// integers are exact, so no tolerance is needed.
TEST_F(Fft, TwoPointsGiveSumAndDifference) {
    fftarray re{}, im{};
    re[1] = 3.0L;
    re[2] = 1.0L;
    fft(re, im, 1, -1);
    EXPECT_EQ(fftn, 2);
    EXPECT_EQ(re[1], 4.0L * fftnorm);
    EXPECT_EQ(re[2], 2.0L * fftnorm);
    EXPECT_EQ(im[1], 0.0L);
    EXPECT_EQ(im[2], 0.0L);
}

TEST_F(Fft, ConstantAndImpulseAreExact) {
    fftarray re{}, im{};
    for (int i = 1; i <= 128; ++i)
        re[i] = 1.0L;
    fft(re, im, 7, -1);
    EXPECT_EQ(re[1], 128.0L * fftnorm);
    EXPECT_EQ(im[1], 0.0L);
    // The equal samples cancel exactly in every bin but the first. A negative zero would pass too,
    // as it compares equal to zero.
    for (int i = 2; i <= 128; ++i) {
        EXPECT_EQ(re[i], 0.0L) << "constant input, re[" << i << "]";
        EXPECT_EQ(im[i], 0.0L) << "constant input, im[" << i << "]";
    }

    // The arrays still hold the previous result, so both are cleared before the impulse goes in.
    re.fill(0.0L);
    im.fill(0.0L);
    re[1] = 1.0L;
    fft(re, im, 7, -1);
    for (int i = 1; i <= 128; ++i) {
        EXPECT_EQ(re[i], fftnorm) << "impulse, re[" << i << "]";
        EXPECT_EQ(im[i], 0.0L) << "impulse, im[" << i << "]";
    }
}

TEST_F(Fft, ForwardThenInverseScalesByNTimesNormSquared) {
    std::mt19937_64 rng(2024);
    for (int m : {3, 7, 10}) {
        const int n = 1 << m;
        fftarray re, im;
        fillrandom(re, rng, -255.0L, 255.0L);
        fillrandom(im, rng, -255.0L, 255.0L);
        const fftarray re0 = re, im0 = im;
        fft(re, im, m, -1);
        // sumy has to be taken here, between the two calls, because the inverse overwrites the
        // spectrum.
        long double sumx = 0.0L, sumy = 0.0L;
        for (int i = 1; i <= n; ++i) {
            sumx += std::fabs(re0[i]) + std::fabs(im0[i]);
            sumy += std::fabs(re[i]) + std::fabs(im[i]);
        }
        fft(re, im, m, 1);
        const long double factor = n * fftnorm * fftnorm;
        // This pins the starting norm itself: 128 times fftnorm squared must be 128/7, so fftnorm
        // squared is 1/7 within rounding.
        if (m == 7) {
            EXPECT_TRUE(
                reference::closeto(factor, 128.0L / 7.0L, 8 * LDBL_EPSILON * 128.0L / 7.0L));
        }
        // The bound of the random cases for the inverse over the spectrum, plus the forward
        // error carried through it (at most N fftnorm times larger).
        const long double tol = (m + 2) * LDBL_EPSILON * fftnorm * (sumy + n * fftnorm * sumx);
        for (int i = 1; i <= n; ++i) {
            ASSERT_TRUE(reference::closeto(re[i], re0[i] * factor, tol))
                << "m " << m << " re[" << i << "]";
            ASSERT_TRUE(reference::closeto(im[i], im0[i] * factor, tol))
                << "m " << m << " im[" << i << "]";
        }
        expectuntouched(re, re0, n, "re");
        expectuntouched(im, im0, n, "im");
    }
}

TEST(Pow2, DoublesUpToTwoToTheThirtieth) {
    // Exponents of zero or below give 1. 30 is the last that fits, as 2^31 is one more than the
    // largest int32.
    struct Row {
        std::int32_t n, expected;
    } rows[] = {{std::numeric_limits<std::int32_t>::min(), 1},
                {-3, 1},
                {0, 1},
                {1, 2},
                {7, 128},
                {10, 1024},
                {30, 1 << 30}};
    for (const Row& r : rows)
        EXPECT_EQ(pow2(r.n), r.expected) << "n = " << r.n;
}

TEST(Pow2, ThirtyOneAndAboveOverflow) {
    for (std::int32_t n : {31, 32, std::numeric_limits<std::int32_t>::max()}) {
        // Caught by hand so the message can be checked as well as the type. Any other exception
        // leaves the test and is reported as a failure.
        try {
            pow2(n);
            ADD_FAILURE() << "pow2(" << n << ") returned";
        } catch (const std::overflow_error& e) {
            EXPECT_STREQ(e.what(), "Integer overflow");
        }
    }
}

TEST_F(Fft, OverflowingExponentFailsBeforeAnythingChanges) {
    std::mt19937_64 rng(5);
    fftarray re, im;
    fillrandom(re, rng, -1.0L, 1.0L);
    fillrandom(im, rng, -1.0L, 1.0L);
    const fftarray re0 = re, im0 = im;
    // A marker that is no power of two, so a length stored before the throw would show.
    fftn = 4321;
    EXPECT_THROW(fft(re, im, 31, -1), std::overflow_error);
    EXPECT_EQ(fftn, 4321);
    EXPECT_EQ(re, re0);
    EXPECT_EQ(im, im0);
}

TEST_F(Fft, TransformLongerThanTheArraysFailsTheIndexCheck) {
    fftarray re{}, im{};
    // One nonzero value, so that scaling the arrays before the throw would show.
    re[1] = 1.0L;
    const fftarray re0 = re, im0 = im;
    for (int m : {11, 30}) {
        EXPECT_THROW(fft(re, im, m, -1), std::out_of_range) << "m = " << m;
        // Unlike the overflow case, the length is already stored when the index check throws: 2048
        // for m = 11.
        EXPECT_EQ(fftn, 1 << m);
        EXPECT_EQ(re, re0);
        EXPECT_EQ(im, im0);
    }
}

TEST(Globals, StartAtZero) {
    // The transform works on the arrays it is given: no test here passes xr or xi, so they
    // still hold their initial zeros.
    for (long double x : ufftunit::xr)
        ASSERT_EQ(x, 0.0L);
    for (long double x : ufftunit::xi)
        ASSERT_EQ(x, 0.0L);
}

} // namespace
