/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The sample loops with SSE2, which every x86-64 processor has: sums of
 * absolute differences sixteen samples at a time, six-tap filters eight at
 * a time in 16-bit arithmetic (a filtered sum lies within -2550..18902).
 */
#include "sample_kernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "level_scaling.h"

namespace rv40 {

namespace {

// _mm_sad_epu8 leaves one sum in each 64-bit half, small enough that the low 32 bits of each half
// hold it whole.
int Total(__m128i sums) { return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)); }

// Interleaving with zero bytes widens the samples to unsigned 16-bit values. Eight bytes are read,
// however few the caller needs.
__m128i LoadEight(const std::uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// Copying through memcpy asks no alignment of `p` and reads four bytes and no more, so a block at
// the edge of a buffer is not overrun.
std::uint32_t LoadFour(const std::uint8_t* p) {
    std::uint32_t four;
    std::memcpy(&four, p, sizeof four);
    return four;
}

}  // namespace

// Widths 16 and 8 take the vector loops and any other width the plain one; all three give the same
// sum.
int BlockSad(const std::uint8_t* a, std::ptrdiff_t a_stride, const std::uint8_t* b, std::ptrdiff_t b_stride, int width,
             int height) {
    __m128i sums = _mm_setzero_si128();
    if (width == 16) {
        for (int y = 0; y < height; ++y, a += a_stride, b += b_stride) {
            const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
            const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
            sums = _mm_add_epi64(sums, _mm_sad_epu8(left, right));
        }
        return Total(sums);
    }
    if (width == 8) {
        for (int y = 0; y < height; ++y, a += a_stride, b += b_stride) {
            // The load clears the upper eight bytes of both registers, so the upper half adds zero
            // to the sum.
            const __m128i left = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
            const __m128i right = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b));
            sums = _mm_add_epi64(sums, _mm_sad_epu8(left, right));
        }
        return Total(sums);
    }
    int sad = 0;
    for (int y = 0; y < height; ++y, a += a_stride, b += b_stride) {
        for (int x = 0; x < width; ++x) sad += std::abs(a[x] - b[x]);
    }
    return sad;
}

// Returns the sum of the magnitudes of all sixteen coefficients of a - b, without normalising. A
// difference of 1 at every sample gives a first coefficient of 16 and zeros elsewhere, so the
// result is 16.
int BlockHadamard4x4(const std::uint8_t* a, std::ptrdiff_t a_stride, const std::uint8_t* b, std::ptrdiff_t b_stride) {
    // The transform down the columns on whole rows, then across on the
    // transposed ones: the same coefficients as across then down. Each
    // lies within 16 x 255 of zero, well inside 16 bits.
    __m128i r[4];
    for (int y = 0; y < 4; ++y) {
        const __m128i left = _mm_cvtsi32_si128(static_cast<int>(LoadFour(a + y * a_stride)));
        const __m128i right = _mm_cvtsi32_si128(static_cast<int>(LoadFour(b + y * b_stride)));
        // Widened before subtracting, since a difference of two samples spans -255 to 255 and
        // needs a sign.
        r[y] =
            _mm_sub_epi16(_mm_unpacklo_epi8(left, _mm_setzero_si128()), _mm_unpacklo_epi8(right, _mm_setzero_si128()));
    }
    // Two rounds of sums and differences: t0 is r0 + r1 + r2 + r3, t1 is r0 - r1 + r2 - r3, t2 is
    // r0 + r1 - r2 - r3 and t3 is r0 - r1 - r2 + r3.
    const __m128i s0 = _mm_add_epi16(r[0], r[1]), s1 = _mm_sub_epi16(r[0], r[1]);
    const __m128i s2 = _mm_add_epi16(r[2], r[3]), s3 = _mm_sub_epi16(r[2], r[3]);
    const __m128i t0 = _mm_add_epi16(s0, s2), t1 = _mm_add_epi16(s1, s3);
    const __m128i t2 = _mm_sub_epi16(s0, s2), t3 = _mm_sub_epi16(s1, s3);
    // Columns 0 and 1, then 2 and 3, four values each.
    const __m128i t01 = _mm_unpacklo_epi16(t0, t1), t23 = _mm_unpacklo_epi16(t2, t3);
    const __m128i c01 = _mm_unpacklo_epi32(t01, t23), c23 = _mm_unpackhi_epi32(t01, t23);
    const __m128i even = _mm_unpacklo_epi64(c01, c23), odd = _mm_unpackhi_epi64(c01, c23);  // 0|2, 1|3
    // The same two rounds across: `sums` holds columns 0 + 1 and 2 + 3, `differences` 0 - 1 and 2
    // - 3. Regrouping them into p and q lets one addition and one subtraction finish all sixteen
    // coefficients.
    const __m128i sums = _mm_add_epi16(even, odd), differences = _mm_sub_epi16(even, odd);
    const __m128i p = _mm_unpacklo_epi64(sums, differences), q = _mm_unpackhi_epi64(sums, differences);
    const __m128i u = _mm_add_epi16(p, q), v = _mm_sub_epi16(p, q);
    const __m128i zero = _mm_setzero_si128();
    // SSE2 has no 16-bit absolute value, so the larger of x and -x stands in for it. Two
    // magnitudes of at most 4080 add up to 8160, which still fits.
    const __m128i magnitudes =
        _mm_add_epi16(_mm_max_epi16(u, _mm_sub_epi16(zero, u)), _mm_max_epi16(v, _mm_sub_epi16(zero, v)));
    // Multiplying by one adds neighbouring 16-bit values into 32-bit ones, which the two shifts
    // then fold into the lowest.
    __m128i total = _mm_madd_epi16(magnitudes, _mm_set1_epi16(1));
    total = _mm_add_epi32(total, _mm_srli_si128(total, 8));
    total = _mm_add_epi32(total, _mm_srli_si128(total, 4));
    return _mm_cvtsi128_si32(total);
}

// Scales each magnitude, adds the rounding, caps it at `most`, truncates and puts the sign back:
// -100 with scale 0.05 and rounding 0.25 gives 5.25, then 5, then -5. The result is true where
// some value before truncation lay within `margin` of a whole number, so that a tiny arithmetic
// difference could have changed its level.
bool ScaleToLevels(const int* coefficients, int count, double scale, double rounding, double most, double margin,
                   std::int16_t* levels) {
    // Two at a time in double precision, as the plain loop works them out.
    const __m128d scales = _mm_set1_pd(scale);
    const __m128d roundings = _mm_set1_pd(rounding);
    const __m128d mosts = _mm_set1_pd(most);
    const __m128d below = _mm_set1_pd(margin);
    const __m128d above = _mm_set1_pd(1 - margin);
    __m128d near_edge = _mm_setzero_pd();
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(coefficients + i));
        // The mask is -1 for a negative value and 0 otherwise, and (x ^ mask) - mask negates where
        // it is -1: -3 becomes 2, then 3. The same step below gives the levels their signs.
        const __m128i signs = _mm_srai_epi32(pair, 31);
        const __m128i magnitudes = _mm_sub_epi32(_mm_xor_si128(pair, signs), signs);
        const __m128d scaled =
            _mm_min_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(magnitudes), scales), roundings), mosts);
        const __m128i truncated = _mm_cvttpd_epi32(scaled);
        const __m128d fraction = _mm_sub_pd(scaled, _mm_cvtepi32_pd(truncated));
        // Gathered over all pairs rather than ending the loop, so every level is written even when
        // one is near an edge.
        near_edge = _mm_or_pd(near_edge, _mm_or_pd(_mm_cmplt_pd(fraction, below), _mm_cmpgt_pd(fraction, above)));
        const __m128i signed_levels = _mm_sub_epi32(_mm_xor_si128(truncated, signs), signs);
        levels[i] = static_cast<std::int16_t>(_mm_cvtsi128_si32(signed_levels));
        levels[i + 1] = static_cast<std::int16_t>(_mm_cvtsi128_si32(_mm_srli_si128(signed_levels, 4)));
    }
    bool near = _mm_movemask_pd(near_edge) != 0;
    // Takes the last coefficient of an odd count. The call stands left of the || because it must
    // run, and write its level, even when `near` is already true.
    for (; i < count; ++i) near = ScaleToLevel(coefficients[i], scale, rounding, most, margin, &levels[i]) || near;
    return near;
}

// Reads whole groups of eight samples, so `width` must be a multiple of 8; otherwise samples
// beyond the block would be counted.
int BlockSquaredError(const std::uint8_t* a, std::ptrdiff_t a_stride, const std::uint8_t* b, std::ptrdiff_t b_stride,
                      int width, int height) {
    __m128i sums = _mm_setzero_si128();
    for (int y = 0; y < height; ++y, a += a_stride, b += b_stride) {
        for (int x = 0; x < width; x += 8) {
            const __m128i d = _mm_sub_epi16(LoadEight(a + x), LoadEight(b + x));
            // Squares the eight differences and adds them in pairs to 32 bits; a single square, up
            // to 65025, would not fit a signed 16-bit value.
            sums = _mm_add_epi32(sums, _mm_madd_epi16(d, d));
        }
    }
    sums = _mm_add_epi32(sums, _mm_srli_si128(sums, 8));
    sums = _mm_add_epi32(sums, _mm_srli_si128(sums, 4));
    return _mm_cvtsi128_si32(sums);
}

// Applies the weights 1, -5, near, far, -5, 1 to samples `step` apart, so the same code filters
// along a row (step 1) or down a column (step the stride). It reads from two steps before `in` to
// three steps after, which must be valid for every output.
void FilterSixTap(const std::uint8_t* in, std::ptrdiff_t step, std::uint8_t* out, int count, SixTaps taps) {
    const __m128i five = _mm_set1_epi16(5);
    const __m128i near = _mm_set1_epi16(static_cast<short>(taps.near));
    const __m128i far = _mm_set1_epi16(static_cast<short>(taps.far));
    // Half the divisor, for rounding to nearest. With near 52, far 20 and shift 6 the weights add
    // up to 64, so a flat area of 100 gives (6400 + 32) >> 6 = 100.
    const __m128i rounding = _mm_set1_epi16(static_cast<short>(1 << (taps.shift - 1)));
    const __m128i shift = _mm_cvtsi32_si128(taps.shift);
    int i = 0;
    for (; i + 8 <= count; i += 8, in += 8) {
        const __m128i outer = _mm_add_epi16(LoadEight(in - 2 * step), LoadEight(in + 3 * step));
        const __m128i inner = _mm_add_epi16(LoadEight(in - step), LoadEight(in + 2 * step));
        __m128i sum = _mm_sub_epi16(outer, _mm_mullo_epi16(inner, five));
        sum = _mm_add_epi16(sum, _mm_mullo_epi16(LoadEight(in), near));
        sum = _mm_add_epi16(sum, _mm_mullo_epi16(LoadEight(in + step), far));
        sum = _mm_sra_epi16(_mm_add_epi16(sum, rounding), shift);
        // Packing with unsigned saturation clips to 0..255, as the clamp in the plain loop does.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(sum, sum));
    }
    const int scalar_rounding = 1 << (taps.shift - 1);
    // `in` has moved on with the vector loop while `out` is still indexed by `i`, so both point at
    // the first sample left.
    for (; i < count; ++i, ++in) {
        const int sum = in[-2 * step] + in[3 * step] - 5 * (in[-step] + in[2 * step]) + in[0] * taps.near +
                        in[step] * taps.far + scalar_rounding;
        out[i] = static_cast<std::uint8_t>(std::clamp(sum >> taps.shift, 0, 255));
    }
}

namespace {

// FilterQuarters, with or without the three quarters.
template <bool kThreeQuarters>
void FilterQuartersOf(const std::uint8_t* in, std::ptrdiff_t step, std::uint8_t* const out[3], int count) {
    const __m128i five = _mm_set1_epi16(5);
    const __m128i twenty = _mm_set1_epi16(20);
    const __m128i fifty_two = _mm_set1_epi16(52);
    const __m128i rounding6 = _mm_set1_epi16(32);
    const __m128i rounding5 = _mm_set1_epi16(16);
    int i = 0;
    for (; i + 8 <= count; i += 8, in += 8) {
        const __m128i outer = _mm_add_epi16(LoadEight(in - 2 * step), LoadEight(in + 3 * step));
        const __m128i inner = _mm_add_epi16(LoadEight(in - step), LoadEight(in + 2 * step));
        // The four outer taps are the same for all the quarter positions, so their part is worked
        // out once and just the two centre weights differ.
        const __m128i common = _mm_sub_epi16(outer, _mm_mullo_epi16(inner, five));
        const __m128i near = LoadEight(in);
        const __m128i far = LoadEight(in + step);
        const __m128i near20 = _mm_mullo_epi16(near, twenty);
        const __m128i far20 = _mm_mullo_epi16(far, twenty);
        __m128i one = _mm_add_epi16(common, _mm_add_epi16(_mm_mullo_epi16(near, fifty_two), far20));
        __m128i two = _mm_add_epi16(common, _mm_add_epi16(near20, far20));
        // The quarter's weights add up to 64 and the half's to 32, hence shifts of 6 and 5 with
        // roundings of 32 and 16.
        one = _mm_srai_epi16(_mm_add_epi16(one, rounding6), 6);
        two = _mm_srai_epi16(_mm_add_epi16(two, rounding5), 5);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out[0] + i), _mm_packus_epi16(one, one));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out[1] + i), _mm_packus_epi16(two, two));
        // Decided at compile time, so the version without three quarters does not touch out[2],
        // which is null there.
        if constexpr (kThreeQuarters) {
            __m128i three = _mm_add_epi16(common, _mm_add_epi16(near20, _mm_mullo_epi16(far, fifty_two)));
            three = _mm_srai_epi16(_mm_add_epi16(three, rounding6), 6);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out[2] + i), _mm_packus_epi16(three, three));
        }
    }
    // The remaining samples, fewer than eight, go through FilterSixTap once for each output, with
    // the same weights and shifts as above.
    if (i < count) {
        const SixTaps taps[3] = {{52, 20, 6}, {20, 20, 5}, {20, 52, 6}};
        for (int k = 0; k < (kThreeQuarters ? 3 : 2); ++k) FilterSixTap(in, step, out[k] + i, count - i, taps[k]);
    }
}

}  // namespace

void FilterQuarters(const std::uint8_t* in, std::ptrdiff_t step, std::uint8_t* const out[3], int count) {
    // A null third output means the three-quarter position is not wanted; testing it here keeps
    // the branch out of the loop.
    if (out[2] != nullptr) {
        FilterQuartersOf<true>(in, step, out, count);
    } else {
        FilterQuartersOf<false>(in, step, out, count);
    }
}

}  // namespace rv40
