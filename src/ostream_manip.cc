// The output operators of integer requests, once for every stream type: each receives its stream
// type's basic table and reaches the stream only through it.
#include "ostream_manip.hh"
#include <limits.h>
#include <stdio.h>
#include <bit>

namespace qel {
namespace {

// The flag byte with only the flag of the given position set: the flags lie in the byte from the
// least significant bit, eng first, as code of other modules reads them through all.
consteval unsigned char flag_byte(int position) {
    _Ostream_Flags f{};
    switch (position) {
    case 0: f.eng = 1; break;
    case 1: f.neg = 1; break;
    case 2: f.pc = 1; break;
    case 3: f.left = 1; break;
    case 4: f.nobsdp = 1; break;
    case 5: f.sign = 1; break;
    case 6: f.pad0 = 1; break;
    case 7: f.quote = 1; break;
    }
    return __builtin_bit_cast(unsigned char, f);
}
consteval bool flags_from_bit_0() {
    for (int i = 0; i < 8; i += 1)
        if (flag_byte(i) != 1 << i) return false;
    return true;
}
static_assert(flags_from_bit_0(), "the flags lie in the byte from the least significant bit, eng first");

using table = const basic_ostream_data *;

// A fill count as a printf width: nothing below 1, and no more than an int holds.
inline int fill_count(long long n) { return n > INT_MAX ? INT_MAX : (int)n; }
void blanks(table t, void * os, long long n) {
    if (n > 0) t->fmt(os, "%*s", fill_count(n), " ");
}
// A width that an operator computes: below 0 it becomes 1.
inline int at_least_1(long long w) { return w < 0 ? 1 : (int)w; }

void zeros(table t, void * os, long long n) {
    if (n > 0) t->fmt(os, "%0*d", fill_count(n), 0);
}

// ---- the integers of up to 64 bits: how printf reads each, from the type alone

// The length modifier of the type's width ("hh" for the chars, "l" for long, ...).
template <class T> constexpr const char * length_modifier = sizeof(T) == sizeof(char)   ? "hh"
                                                          : sizeof(T) == sizeof(short)  ? "h"
                                                          : sizeof(T) == sizeof(int)    ? ""
                                                          : one_of<T, long, unsigned long> ? "l" : "ll";
// The argument printf reads for it: the type after the integer promotions.
template <class T> using printf_argument = decltype(+T());

// ---- base 2

constexpr const char * shortbin[16] = {"0",   "1",   "10",   "11",   "100",  "101",  "110",  "111",
                                       "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111"};
constexpr const char * longbin[16] = {"0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
                                      "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111"};

// The value's two's complement in its own width, without leading zeros; the groups of four
// digits are gathered and written at once.
template <class T> void put_binary(table t, void * os, const _Ostream_Manip<T> & f) {
    using U = std::make_unsigned_t<T>;
    U v = (U)f.val;
    int bits = v == 0 ? 1 : (int)std::bit_width(v);
    int prefix = f.flags.nobsdp ? 0 : 2;
    long long wd = f.wd, pc = f.pc, trail = 0;
    auto put_prefix = [&] {
        if (prefix != 0) t->fmt(os, "0%c", f.base);
    };
    if (f.flags.left) {
        put_prefix();
        if (f.flags.pc) {
            zeros(t, os, pc - bits);
            trail = wd - pc - prefix;
        } else {
            trail = wd - bits - prefix;
        }
    } else if (f.flags.pc) {
        blanks(t, os, wd - pc - prefix);
        put_prefix();
        zeros(t, os, pc - bits);
    } else if (f.flags.pad0) {
        put_prefix();
        zeros(t, os, wd - bits - prefix);
    } else {
        blanks(t, os, wd - bits - prefix);
        put_prefix();
    }
    char digits[8 * sizeof(U) + 1];
    char * d = digits;
    int shift = (bits - 1) / 4 * 4;
    for (const char * g = shortbin[(v >> shift) & 15]; *g != '\0';) *d++ = *g++;
    for (shift -= 4; shift >= 0; shift -= 4, d += 4) __builtin_memcpy(d, longbin[(v >> shift) & 15], 4);
    *d = '\0';
    t->fmt(os, "%s", digits);
    if (f.flags.left) blanks(t, os, trail);
}

// ---- printf conversions

// A signed decimal conversion ('d' or 'i') of an unsigned value prints the value with the sign
// that the request gives it: "-" for the magnitude of a negative 128-bit value (neg), "+" with
// sign.  Fill and precision are those of the signed conversion: blanks before the sign, zeros
// between the sign and the digits.
void put_signed_magnitude(table t, void * os, unsigned long long v, const _Ostream_Flags & fl, long long wd, int pc) {
    char sign = fl.neg ? '-' : '+';
    bool left = fl.left;
    if (wd < 0) {               // as printf takes a negative width
        left = true;
        wd = -wd;
    }
    int rest = fill_count(wd - 1 > 0 ? wd - 1 : 0);
    if (left) {
        t->fmt(os, "%c", sign);
        if (fl.pc) t->fmt(os, "%'-*.*llu", rest, pc, v);
        else t->fmt(os, "%'-*llu", rest, v);
    } else if (fl.pad0 && !fl.pc) {
        t->fmt(os, "%c", sign);
        t->fmt(os, "%'0*llu", rest, v);
    } else {
        int p = fl.pc ? pc : 1;
        int digits = snprintf(nullptr, 0, "%'.*llu", p, v);
        blanks(t, os, wd - 1 - digits);
        t->fmt(os, "%c", sign);
        t->fmt(os, "%'.*llu", p, v);
    }
}

template <class T> void put_conversion(table t, void * os, const _Ostream_Manip<T> & f) {
    char letter = f.base;
    if (letter == 's' || letter == 'S' || letter == 'n') letter = 'd';    // they would take the value as an address
    if (std::is_unsigned_v<T> && (letter == 'd' || letter == 'i')) {
        if (f.flags.neg || f.flags.sign) {
            put_signed_magnitude(t, os, (unsigned long long)f.val, f.flags, f.wd, f.pc);
            return;
        }
        letter = 'u';           // the value, not its two's complement read as signed
    }
    char format[16];
    char * p = format;
    *p++ = '%';
    *p++ = '\'';
    if (f.flags.pad0 && !f.flags.pc) *p++ = '0';
    if (f.flags.sign) *p++ = '+';
    if (f.flags.left) *p++ = '-';
    if (!f.flags.nobsdp) *p++ = '#';
    *p++ = '*';
    if (f.flags.pc) {
        *p++ = '.';
        *p++ = '*';
    }
    for (const char * m = length_modifier<T>; *m != '\0';) *p++ = *m++;
    *p++ = letter;
    *p = '\0';

    int wd = f.wd;
    // The # flag gives zero no prefix: it is written here, and the field after it is narrower.
    if ((letter == 'x' || letter == 'X') && !f.flags.nobsdp && f.val == 0) {
        t->fmt(os, letter == 'x' ? "0x" : "0X");
        wd = at_least_1((long long)wd - 2);
    }
    auto v = (printf_argument<T>)f.val;
    if (f.flags.pc) t->fmt(os, format, wd, f.pc, v);
    else t->fmt(os, format, wd, v);
}

template <class T> void put_request(table t, void * os, const _Ostream_Manip<T> & f) {
    detail::separate(t, os);
    if (f.base == 'b' || f.base == 'B') put_binary(t, os, f);
    else put_conversion(t, os, f);
}

// ---- 128 bits: chunks of at most 64 bits, each printed as an unsigned long request

using chunk_request = _Ostream_Manip<unsigned long>;

int digit_count(unsigned long v, char base, unsigned int bits) {
    if (base == 'd' || base == 'u') {
        int n = 1;
        for (; v >= 10; v /= 10) n += 1;
        return n;
    }
    int length = v == 0 ? 1 : (int)std::bit_width(v);
    return (int)((length + bits - 1) / bits);
}

// Prints val as a top chunk and lower chunks of exactly maxdig digits; f is shared by the chunks
// and rewritten between them; cnt counts the chunks below this one.
void base_128(table t, void * os, unsigned __int128 val, unsigned __int128 power, chunk_request & f,
              unsigned int maxdig, unsigned int bits, unsigned int cnt) {
    long long w = 1;
    if (val >= power) {         // a lower chunk
        base_128(t, os, val / power, power, f, maxdig, bits, cnt + 1);
        f.val = (unsigned long)(val % power);
        if (cnt == 1 && f.flags.left) {
            w = f.wd;
            f.wd = (int)maxdig;
        }
        put_request(t, os, f);
        if (cnt == 1) {
            if (f.flags.left) {
                w -= maxdig;
                f.wd = at_least_1(w);
            }
            t->nosep(os);
        }
        return;
    }
    // the top chunk
    f.val = (unsigned long)val;
    long long below = (long long)maxdig * cnt;     // digits of the chunks below
    if (f.flags.pc && f.pc > below) {
        f.pc = (int)(f.pc - below);
    } else {
        f.flags.pc = 0;
        f.pc = 0;
    }
    if (!f.flags.left) {
        f.wd = at_least_1(f.wd - below);
        w = maxdig;
    } else if (cnt != 0) {
        int dig = digit_count(f.val, f.base, bits);
        int bs;
        if (f.base == 'd') bs = f.flags.neg || f.flags.sign ? 1 : 0;
        else if (f.base == 'u' || f.flags.nobsdp) bs = 0;
        else if (f.base == 'o') bs = dig >= f.pc ? 1 : 0;
        else bs = 2;
        w = at_least_1((long long)f.wd - (dig > f.pc ? dig : f.pc) - bs);
        f.wd = 1;
    }
    put_request(t, os, f);
    if (!f.flags.left) {
        f.flags.pad0 = 1;
        f.flags.pc = 0;
    } else {
        f.pc = (int)maxdig;
        f.flags.pc = 1;
    }
    if (cnt != 0) t->nosep(os);
    f.wd = (int)w;
    // Lower chunks have neither prefix nor sign: a lower chunk of a negative value is digits only.
    f.flags.sign = 0;
    f.flags.neg = 0;
    f.flags.nobsdp = 1;
}

template <class T> void put_request_128(table t, void * os, const _Ostream_Manip<T> & f) {
    chunk_request r;
    r.wd = f.wd;
    r.pc = f.pc;
    r.base = f.base;
    r.all = f.all;
    unsigned __int128 power = (unsigned __int128)1 << 64;
    unsigned int maxdig = 16, bits = 4;
    switch (f.base) {
    case 'b':
    case 'B':
        maxdig = 64;
        bits = 1;
        break;
    case 'o':
        power = (unsigned __int128)1 << 63;    // 21 octal digits hold 63 bits
        maxdig = 21;
        bits = 3;
        break;
    case 'd':
    case 'u':
        power = 10000000000000000000ULL;
        maxdig = 19;
        bits = 0;
        break;
    }
    unsigned __int128 val = (unsigned __int128)f.val;
    if (std::is_signed_v<T> && f.base == 'd' && f.val < 0) {
        val = -val;             // unsigned: the smallest value gives 2^127
        r.flags.neg = 1;
    }
    base_128(t, os, val, power, r, maxdig, bits, 0);
}

template <class T> void put(table t, void * os, const _Ostream_Manip<T> & f) {
    if constexpr (sizeof(T) == 16) put_request_128(t, os, f);
    else put_request(t, os, f);
}

} // namespace

QEL_OSTREAM_MANIP_INTEGERS(QEL_OSTREAM_MANIP_DEFINE$)

} // namespace qel
