// Formatted integer output: the request record, the builders, and the text of requests for every
// width, base and flag; the 128-bit chunking against a reference made from whole digit strings.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include "qel.hh"
#include "bits/random.hh"
#include "statements.hh"

using namespace qel;
using stream_test::memory_stream;
using stream_test::Row;

namespace {

// ---- the record and the builders

// udec is for integers alone; neither decimal builder takes a floating value.
template <class A> concept takes_udec = requires(const A & a) { udec(a); };
// A requires expression only asks whether the call would compile, so a rejected argument type
// makes the concept false instead of stopping the build. That lets the static_asserts below test
// refusals too.
template <class A> concept takes_dec = requires(const A & a) { dec(a); };

// The innermost builder runs first: hex(42L) makes the request, and each outer call takes that
// request and hands on a changed one. The value's type has to come through the whole chain, hence
// the check for long.
TEST(Request, BuildersSetOneFieldEach) {
    auto f = left(sign(pad0(nobase(wd(7, 3, upcase(hex(42L)))))));
    static_assert(std::is_same_v<decltype(f), _Ostream_Manip<long>>);
    EXPECT_EQ(f.val, 42L);
    EXPECT_EQ(f.wd, 7);
    EXPECT_EQ(f.pc, 3);
    EXPECT_EQ(f.base, 'X');
    // The five bits add up to 0x7c, the same mask the random comparison further down uses to pick
    // its flags.
    EXPECT_EQ(f.all, 0x04 | 0x08 | 0x10 | 0x20 | 0x40);     // pc, left, nobsdp, sign, pad0
    EXPECT_EQ(f.qleft, 0);
    EXPECT_EQ(f.qright, 0);
    // An unsigned value also starts out as 'd'. The rows below rely on this: request(~0UL) prints
    // as 18446744073709551615 without 'u' being asked for.
    auto plain = request((unsigned char)200);
    EXPECT_EQ(plain.base, 'd');
    EXPECT_EQ(plain.all, 0);
    EXPECT_EQ(plain.wd, 0);
    EXPECT_EQ(upcase(bin(1)).base, 'B');
    EXPECT_EQ(upcase(oct(1)).base, 'o');           // octal has no capital form
    EXPECT_EQ(wd(4, bin(1)).all, 0);               // a width alone sets no flag
    EXPECT_EQ(udec(hex(1)).base, 'u');
    EXPECT_EQ(upcase(udec(1)).base, 'u');          // nor have the decimal letters
    // A base builder given a finished request replaces its base and keeps the value, so the last
    // one applied wins.
    EXPECT_EQ(dec(bin('x')).base, 'd');
    static_assert(!takes_udec<char> && !takes_udec<const char *> && !takes_udec<double> && takes_udec<__int128>);
    static_assert(!takes_dec<double> && takes_dec<unsigned> && takes_dec<const char *>);

    // The constexpr variable makes the builders run at compile time. Unlike a width alone, the
    // three-argument wd also sets the precision flag 0x04, and a text starts with base 's'.
    constexpr _Ostream_Manip<const char *> s = wd(9, 2, "text");
    static_assert(s.wd == 9 && s.pc == 2 && s.base == 's' && s.all == 0x04 && s.qleft == 0 && s.qright == 0);
}

// The byte and the named bits share storage, so a write through one must show in the other. The
// random comparison below needs this: it sets all eight bits at once through all and then reads
// them back by name.
TEST(Request, FlagByteIsOneUnion) {
    _Ostream_Manip<int> f = request(1);
    f.all = 0xff;
    EXPECT_TRUE(f.flags.eng && f.flags.neg && f.flags.pc && f.flags.left && f.flags.nobsdp && f.flags.sign
                && f.flags.pad0 && f.flags.quote);
    // Clearing the byte clears every named flag, so setting quote alone afterwards shows that it
    // holds the top bit.
    f.all = 0;
    f.flags.quote = 1;
    EXPECT_EQ(f.all, 0x80);
}

// ---- texts

const unsigned __int128 two64 = (unsigned __int128)1 << 64;
// The largest power of ten below 2^64, so 19 decimal digits are the most that a 64-bit chunk can
// hold whatever their value.
const unsigned __int128 e19 = 10000000000000000000ULL;
// The shift is done unsigned and then converted, giving -2^127. Its magnitude has no positive
// __int128, which is why the negation further down is done unsigned as well.
const __int128 min128 = (__int128)((unsigned __int128)1 << 127);

// Each row gives a name, the statements to run and the exact text expected. A statement ends in a
// newline unless nonl is given, and items are parted by one blank, except after "[" and before
// "]". An integer that prints no digits still counts as an item: in the last row the 1 gets its
// blank after an empty one.
const Row rows[] = {
    {"the example of the header and the README",
     [](ofstream & os) { os | hex(255) | wd(8, 3, 7) | left(wd(6, bin(5))) | upcase(hex(48879)); },
     "0xff      007 0b101  0XBEEF\n"},
    // base 2
    {"zero in base 2", [](ofstream & os) { os | bin(0) | nobase(bin(0)); },
     "0b0 0\n"},
    {"negative in base 2 shows its width", [](ofstream & os) { os | bin((signed char)-1) | bin((short)-1) | upcase(bin(-1L)); },
     "0b11111111 0b1111111111111111 0B" "1111111111111111111111111111111111111111111111111111111111111111\n"},
    {"base 2 width and fill", [](ofstream & os) { os | "[" | wd(8, bin(5)) | "][" | pad0(wd(8, bin(5))) | "][" | left(wd(8, bin(5))) | "]"; },
     "[   0b101][0b000101][0b101   ]\n"},
    {"base 2 precision", [](ofstream & os) { os | "[" | wd(0, 6, bin(5)) | "][" | wd(10, 6, bin(5)) | "][" | left(wd(10, 6, bin(5))) | "]"; },
     "[0b000101][  0b000101][0b000101  ]\n"},
    {"base 2 precision below the digits widens", [](ofstream & os) { os | "[" | wd(8, 2, bin(31)) | "]"; },
     "[    0b11111]\n"},
    {"base 2 without prefix", [](ofstream & os) { os | "[" | nobase(wd(6, bin(5))) | "][" | pad0(nobase(wd(6, bin(5)))) | "]"; },
     "[   101][000101]\n"},
    {"base 2 ignores sign", [](ofstream & os) { os | sign(bin(3)) | sign(pad0(left(wd(5, bin(3))))); },
     "0b11 0b11 \n"},
    // printf conversions
    {"zero with a hex prefix", [](ofstream & os) { os | "[" | wd(6, hex(0)) | "][" | left(wd(6, hex(0))) | "]" | upcase(hex(0)); },
     "[0x   0][0x0   ] 0X0\n"},
    {"hex", [](ofstream & os) { os | hex(255) | nobase(hex(255)) | upcase(hex(255u)) | hex((signed char)-1) | hex(-1); },
     "0xff ff 0XFF 0xff 0xffffffff\n"},
    {"octal", [](ofstream & os) { os | oct(8) | oct(0) | nobase(oct(8)) | wd(0, 4, oct(8)) | oct((short)-1); },
     "010 0 10 0010 0177777\n"},
    {"decimal width, precision and flags", [](ofstream & os) { os | "[" | wd(6, -42) | "][" | left(wd(6, -42)) | "][" | pad0(wd(6, -42)) | "][" | sign(42) | "][" | wd(6, 4, 42)
           | "][" | pad0(wd(6, 4, 42)) | "][" | left(pad0(wd(6, 42))) | "]"; },
     "[   -42][-42   ][-00042][+42][  0042][  0042][42    ]\n"},
    {"zero precision prints no digits", [](ofstream & os) { os | "[" | wd(0, 0, 0) | "][" | wd(3, 0, 0u) | "][" | wd(0, 0, hex(0)) | "]"; },
     "[][   ][0x ]\n"},
    {"type boundaries", [](ofstream & os) { os | request((signed char)-128) | request((short)-32768) | request(-2147483647 - 1) | request(-9223372036854775807L - 1)
           | request(-9223372036854775807LL - 1) | hex(~0ULL) | oct(~0UL); },
     "-128 -32768 -2147483648 -9223372036854775808 -9223372036854775808 0xffffffffffffffff 01777777777777777777777\n"},
    {"unsigned values print their value with d", [](ofstream & os) { os | request((unsigned char)255) | request((unsigned short)65535) | request(4294967295u) | request(~0UL) | request(~0ULL)
           | sign(request(7u)) | pad0(sign(wd(5, (unsigned char)7))) | "[" | wd(5, sign(request(~0UL))) | "]"; },
     "255 65535 4294967295 18446744073709551615 18446744073709551615 +7 +0007 [+18446744073709551615]\n"},
    {"signed values in unsigned bases", [](ofstream & os) { os | _Ostream_Manip<signed char>{-1, 0, 0, 'u', {0}, 0, 0} | hex((short)-2)
        | oct((signed char)-1); },
     "255 0xfffe 0377\n"},
    {"unsigned decimal and decimal builders", [](ofstream & os) { os | udec(-1) | udec((signed char)-1) | "[" | wd(7, udec((short)-2))
           | "]" | udec(-1LL) | dec(hex(255)) | dec(udec(-7)) | udec((__int128)-5); },
     "4294967295 255 [  65534] 18446744073709551615 255 -7 340282366920938463463374607431768211451\n"},
    {"addresses are not taken from values", [](ofstream & os) { os | _Ostream_Manip<int>{5, 0, 0, 's', {0}, 0, 0} | _Ostream_Manip<long>{6, 0, 0, 'n', {0}, 0, 0}; },
     "5 6\n"},
    // 128 bits
    {"128-bit hex and binary at 2^64", [](ofstream & os) { os | hex(two64) | bin(two64); },
     "0x10000000000000000 0b1" "0000000000000000000000000000000000000000000000000000000000000000\n"},
    {"128-bit decimal chunks", [](ofstream & os) { os | request((__int128)e19 - 1) | request(-(__int128)((1ULL << 63) + 1)) | request((__int128)e19 + ((__int128)1 << 63))
           | request(min128); },
     "9999999999999999999 -9223372036854775809 19223372036854775808 -170141183460469231731687303715884105728\n"},
    {"128-bit negative in unsigned bases", [](ofstream & os) { os | _Ostream_Manip<__int128>{-5, 0, 0, 'u', {0}, 0, 0} | hex((__int128)-5); },
     "340282366920938463463374607431768211451 0xfffffffffffffffffffffffffffffffb\n"},
    {"128-bit width, left and right", [](ofstream & os) { os | "[" | left(wd(25, request(e19 * 10))) | "][" | wd(25, request(e19 * 10)) | "]"; },
     "[100000000000000000000    ][    100000000000000000000]\n"},
    {"128-bit zero fill", [](ofstream & os) { os | pad0(wd(30, hex(two64 + 1))); },
     "0x0000000000010000000000000001\n"},
    {"128-bit precision 0 is dropped", [](ofstream & os) { os | "[" | wd(0, 0, (__int128)0) | "][" | wd(0, 0, hex((unsigned __int128)0)) | "]"; },
     "[0][0x0]\n"},
    {"128-bit octal chunks", [](ofstream & os) { os | oct((__int128)-5) | oct((unsigned __int128)1 << 63); },
     "03777777777777777777777777777777777777777773 01000000000000000000000\n"},
    {"128-bit signs", [](ofstream & os) { os | sign(request((__int128)5)) | pad0(sign(wd(6, (__int128)5))) | "[" | left(wd(6, (__int128)-5)) | "]"; },
     "+5 +00005 [-5    ]\n"},
    {"one separator before chunks", [](ofstream & os) { os | 1 | request((unsigned __int128)~(unsigned __int128)0) | hex(two64) | oct((unsigned __int128)1 << 127) | 2; },
     "1 340282366920938463463374607431768211455 0x10000000000000000 "
        "02000000000000000000000000000000000000000000 2\n"},
    // statements
    {"statement form ends even when nothing printed", [](ofstream & os) { os | wd(0, 0, 0); os | wd(0, 0, 0u) | nonl; os | 1; },
     "\n 1\n"},
};

class Text : public testing::TestWithParam<Row> {};
// Each row runs as a test of its own, so one wrong text does not hide the results of the rows
// after it.
TEST_P(Text, Writes) { stream_test::expect_row(GetParam()); }
// GoogleTest accepts only letters, digits and underscores in these names and wants them distinct,
// so what row_name returns for a new row must differ from the names of the others.
INSTANTIATE_TEST_SUITE_P(Integers, Text, testing::ValuesIn(rows), stream_test::row_name<Row>);

TEST(Forms, TableFormsAndStatementForms) {
    memory_stream m;
    const basic_ostream_data * t = stream_tables<ofstream>::basic_ostream_table;
    // Called by name, the operator returns the address of the stream, which is what lets a chain
    // of | go on. This overload takes the table and a pointer; the later calls without t take the
    // stream by reference.
    void * os = _operator_bitor(t, &m.os, hex(255));
    EXPECT_EQ(os, &m.os);
    // The _stmt forms end the line and the plain forms leave it open. The four calls therefore
    // make two lines, with a blank between the two items of each.
    _operator_bitor_stmt(t, &m.os, bin((__int128)2));
    _operator_bitor(m.os, wd(3, 7u));
    _operator_bitor_stmt(m.os, oct(8LL));
    EXPECT_EQ(m.take(), "0xff 0b10\n  7 010\n");
}

// ---- against a reference: the whole value's digits, laid out by the printf rules and the
// rules of chunked output (a lower chunk is never below its full digit count)

struct Case {
    unsigned __int128 magnitude;    // the value as unsigned, or a negative value's magnitude for 'd'
    // Set for base 'd' alone. In the other bases a negative value shows as the bit pattern of its
    // type, so it counts as a large unsigned number.
    bool negative;
    bool wide;                      // a 128-bit type
    char base;
    // pc is filled in even when pcf is false and must then be ignored.
    int wd, pc;
    bool pcf, left, nobsdp, sign, pad0;
};

// The remainder yields the lowest digit first, so each digit goes in at the front: 48879 in base
// 16 gives f, e, e, b and ends as "beef". The do loop runs once even for zero, which therefore
// gives "0" and not an empty text.
std::string digits_of(unsigned __int128 v, unsigned radix, bool upper) {
    const char * set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string d;
    do {
        d.insert(d.begin(), set[(int)(v % radix)]);
        v /= radix;
    } while (v != 0);
    return d;
}

// A count of zero or less gives an empty text, so callers can pass width minus length unchecked.
// The count is signed for that reason; as a size_t a negative one would become huge.
std::string fill(long long n, char c) { return n > 0 ? std::string((size_t)n, c) : std::string(); }

// Works in printf's order: digits, precision, prefix, then the field. The prefix has to come after
// the precision, because an octal number already led by a zero gets none.
std::string reference(const Case & c) {
    // The starting values are those of hex, so 'x' and 'X' need no case below. In every base power
    // must equal radix to the maxdig, the value of one full chunk.
    unsigned radix = 16, maxdig = 16;
    unsigned __int128 power = two64;
    switch (c.base) {
    case 'b': case 'B': radix = 2; maxdig = 64; break;
    // Three bits a digit make 63 bits for 21 digits, so an octal chunk splits at 2^63, not 2^64.
    case 'o': radix = 8; maxdig = 21; power = two64 / 2; break;
    case 'd': case 'u': radix = 10; maxdig = 19; power = e19; break;
    }
    bool binary = c.base == 'b' || c.base == 'B';
    // Counts how many times power goes into the value. For 2^128 - 1 in decimal, about 3.4e38, the
    // quotients are 3.4e19 and then 3, so there are 3 chunks.
    int chunks = 1;
    if (c.wide)
        for (unsigned __int128 x = c.magnitude; x >= power; x /= power) chunks += 1;
    // Digits printed below the top chunk: 38 for three decimal chunks, so a precision of 38 is
    // dropped and 39 counts. With a single chunk this is 0, which drops precision 0 and lets a
    // 128-bit zero still print "0".
    long long below = (long long)(chunks - 1) * maxdig;
    // 128-bit output drops a precision that the lower chunks already give
    bool has_pc = c.pcf && (!c.wide || c.pc > below);
    std::string digits = digits_of(c.magnitude, radix, c.base == 'X');
    // As in printf, zero with precision 0 has no digits at all. Base 2 keeps its "0".
    if (has_pc && !binary && c.pc == 0 && c.magnitude == 0) digits = "";
    if (has_pc && (long long)digits.size() < c.pc) digits.insert(0, (size_t)c.pc - digits.size(), '0');
    std::string prefix;
    switch (c.base) {
    case 'b': case 'B': case 'x': case 'X':
        if (!c.nobsdp) prefix = std::string("0") + c.base;
        break;
    case 'o':
        // Looks at the digits after the precision was applied: "10" becomes "010", while "0010"
        // stays as it is. A zero left without digits gets its "0" back here.
        if (!c.nobsdp && (digits.empty() || digits[0] != '0')) prefix = "0";
        break;
    case 'd':
        prefix = c.negative ? "-" : c.sign ? "+" : "";
        break;
    }
    long long wd = c.wd;
    // Only hex gets in here, since octal and decimal prefixes have at most one character. For
    // wd(6, hex(0)) the prefix is followed by a field of 4, giving "0x   0". A width below 2
    // becomes 1, which shows only when there are no digits: wd(0, 0, hex(0)) gives "0x" and one
    // blank.
    if (!binary && prefix.size() == 2 && c.magnitude == 0) {
        // zero gets its hex prefix apart, and the field after it is two narrower
        wd = wd - 2 < 0 ? 1 : wd - 2;
        std::string rest = c.left ? digits + fill(wd - (long long)digits.size(), ' ')
                         : c.pad0 && !has_pc ? fill(wd - (long long)digits.size(), '0') + digits
                         : fill(wd - (long long)digits.size(), ' ') + digits;
        return prefix + rest;
    }
    long long len = (long long)(prefix.size() + digits.size()), p = (long long)prefix.size();
    if (binary) {
        // in base 2 a precision counts the fill from the precision, not from the digits
        if (c.left) return prefix + digits + fill(chunks == 1 && has_pc ? wd - c.pc - p : wd - len, ' ');
        // For wd(8, 2, bin(31)) the fill is 8 - 2 - 2 = 4 blanks, although five digits follow, so
        // the text grows to 11 characters.
        if (has_pc) return fill(wd - c.pc - p, ' ') + prefix + digits;
        // The zeros go between prefix and digits: 5 in width 8 becomes 0b000101. Left has been
        // handled before this, so it wins over zero fill.
        if (c.pad0) return prefix + fill(wd - len, '0') + digits;
        return fill(wd - len, ' ') + prefix + digits;
    }
    if (c.left) return prefix + digits + fill(wd - len, ' ');
    // A precision in force turns zero fill off, as in printf: width 6 and precision 4 make "
    // 0042" of 42. A precision dropped above leaves it on.
    if (c.pad0 && !has_pc) return prefix + fill(wd - len, '0') + digits;
    return fill(wd - len, ' ') + prefix + digits;
}

struct random_bits {
    unsigned long s;
    unsigned long long next() { return qel::splitmix64(s); }
    // Gives 0 to n - 1; n must not be zero.
    unsigned below(unsigned n) { return (unsigned)(next() % n); }
};

// The generator comes by reference so that its state carries on from one type to the next. A
// mismatch ends the rounds for this type only; the caller goes on with the others.
template <class T> void compare_with_reference(random_bits & r, int rounds) {
    using U = std::make_unsigned_t<T>;
    // Values at and beside the places where a chunk begins or ends, 2^63, 10^19, 2^64 and 10^38,
    // and the extremes of the 128-bit types.
    const unsigned __int128 specials[] = {0, 1, e19 - 1, e19, e19 + 1, two64 - 1, two64, two64 + 1, two64 / 2,
                                          two64 / 2 - 1, e19 * e19, e19 * e19 - 1, ~(unsigned __int128)0,
                                          (unsigned __int128)min128, (unsigned __int128)min128 - 1};
    const char bases[] = "bBoduxX";
    memory_stream m;
    for (int i = 0; i < rounds; i += 1) {
        unsigned __int128 raw;
        if (r.below(4) == 0) {
            // Adds -1, 0 or 1. The sum is unsigned, so 0 with -1 wraps to 2^128 - 1.
            raw = specials[r.below(sizeof specials / sizeof specials[0])] + (r.below(3) == 0 ? 0 : (int)r.below(3) - 1);
        } else {
            raw = ((unsigned __int128)r.next() << 64) | r.next();
            // A shift of 0 to 127 spreads the values over all lengths. Without it nearly all would
            // fill the top chunk and short numbers would hardly occur. A shift of 128 would be
            // undefined.
            raw >>= r.below(128);
        }
        // Going through U keeps the low bits that T can hold and then reads them as T: 0x1ff as a
        // signed char becomes 0xff and so -1.
        _Ostream_Manip<T> f = request((T)(U)raw);
        // The - 1 leaves out the NUL that ends the string of bases.
        f.base = bases[r.below(sizeof bases - 1)];
        // Widths reach 71, past the 66 characters of a prefixed 64-bit binary number, and
        // precisions reach 59, past the 38 or 42 digits of two lower decimal or octal chunks. Both
        // outcomes of the precision rule thus come up.
        f.wd = (int)r.below(72);
        f.pc = (int)r.below(60);
        f.all = (unsigned char)(r.next() & 0x7c);      // pc, left, nobsdp, sign, pad0
        Case c{(unsigned __int128)(U)f.val, false, sizeof(T) == 16, f.base, f.wd, f.pc, f.flags.pc == 1,
               f.flags.left == 1, f.flags.nobsdp == 1, f.flags.sign == 1, f.flags.pad0 == 1};
        // Base 'd' is the only one that prints a sign. Negating as unsigned works for every value:
        // -2^127 gives 2^127, which a signed negation could not hold.
        if (std::is_signed_v<T> && f.base == 'd' && f.val < 0) {
            c.negative = true;
            c.magnitude = -(unsigned __int128)(__int128)f.val;
        }
        m.os | f;
        std::string got = m.take(), want = reference(c) + "\n";
        if (got != want) {
            // The value goes through digits_of because standard streams have no output for
            // __int128. Together with the other fields it is enough to write the failing request
            // as a row above.
            ADD_FAILURE() << "value " << digits_of(c.magnitude, 10, false) << (c.negative ? " (negative)" : "")
                          << " base " << f.base << " wd " << f.wd << " pc " << f.pc << " flags " << (int)f.all
                          << "\n  got  \"" << got << "\"\n  want \"" << want << "\"";
            return;
        }
    }
}

TEST(Reference, RandomRequestsOfEveryWidth) {
    const char * seed_text = getenv("QEL_TEST_SEED");
    // Base 0 lets the variable hold a decimal or a 0x number, so the decimal seed that the trace
    // prints can be pasted back.
    unsigned long long seed = seed_text ? strtoull(seed_text, nullptr, 0) : 0x5eed;
    SCOPED_TRACE(testing::Message() << "QEL_TEST_SEED=" << seed);
    random_bits r{seed};
    // All calls draw from the one generator, so a seed stands for the same values only while the
    // order of these calls and their round counts stay as they are.
    compare_with_reference<unsigned __int128>(r, 6000);
    compare_with_reference<__int128>(r, 6000);
    compare_with_reference<unsigned long>(r, 1500);
    compare_with_reference<long long>(r, 1500);
    compare_with_reference<int>(r, 1000);
    compare_with_reference<unsigned short>(r, 1000);
    compare_with_reference<signed char>(r, 1000);
}

} // namespace
