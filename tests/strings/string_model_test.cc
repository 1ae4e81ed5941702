// Sequences of string_res operations against a plain model, in a shared heap and under
// NO_SHARING, each run twice: as it is, and with unrelated texts made, kept and dropped (and heaps
// collected) between its steps, so that the values' texts lie at every kind of place in the heap.
// The texts must not depend on it.  The first sequences are fixed ones with known results; the
// rest are random.
//
// The model keeps, per share set, one string of bytes and each member as a start and a length in
// it.  An edit replaces the member's range and moves, cuts or stretches every other member of the
// set by the rule table of edits.  An append changes the appended value alone: a value alone in
// its set just grows, and a value with other members takes its text and the new bytes to a fresh
// place behind every member of its set while the others keep their texts and places.  After every
// step each live value's text must equal the model's, and the heap and share-set checks must hold.
//   QEL_STRING_SEED=n runs the one random sequence n (all modes); QEL_STRING_SEQUENCES=k runs k
//   seeds from n (or from the fixed base) instead of the default count.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "qel.hh"
#include "bits/random.hh"

namespace {
using qel::string_res;

struct Rng {
    unsigned long s;
    unsigned long next() { return qel::splitmix64(s); }
    size_t below(size_t n) { return n == 0 ? 0 : next() % n; }
    bool chance(unsigned percent) { return below(100) < percent; }
};

struct ModelSet {
    std::string bytes;      // every member is a range of these
};

struct Slot {
    std::unique_ptr<string_res> v;
    std::shared_ptr<ModelSet> set;
    size_t start = 0, len = 0;
    std::string text() const { return set->bytes.substr(start, len); }
};

constexpr size_t SLOTS = 20;
constexpr size_t MAXLEN = 400;      // repetitions and appends stop growing a value past this
constexpr size_t UNRELATED = 6;     // unrelated texts kept at most at once

class Sequence {
    Rng noise_rng;                  // drawn apart from the steps: a sequence is the same with or without noise
    bool noisy;
    const char * mode;
    std::vector<Slot> slots{SLOTS};
    std::vector<Slot *> temps;      // members that live for one operation only
    std::vector<std::pair<std::unique_ptr<string_res>, std::string>> unrelated;
    std::string op;                 // the current step, for the failure report
    int steps = 0;

    void alone(Slot & s, const std::string & t) {
        s.set = std::make_shared<ModelSet>();
        s.set->bytes = t;
        s.start = 0;
        s.len = t.size();
    }
    template <typename F> void each_other(const Slot & m, F f) {
        for (Slot & p : slots)
            if (p.v && &p != &m && p.set == m.set) f(p);
        for (Slot * p : temps)
            if (p != &m && p->set == m.set) f(*p);
    }

    // The edit of member m to the bytes b.  Relative to m's old range [a, e), another member
    // that starts at or after e moves with the end of the range; one that starts at or before a
    // keeps its start and is left alone (ends at or before a), cut at a (ends inside), or grows
    // to contain the new bytes (ends at or after e); one that starts inside becomes empty at the
    // new bytes' start (ends inside) or keeps its part behind them (ends at or after e).
    void model_edit(Slot & m, const std::string & b) {
        size_t a = m.start, e = m.start + m.len;
        long delta = static_cast<long>(b.size()) - static_cast<long>(m.len);
        each_other(m, [&](Slot & p) {
            size_t ps = p.start, pe = p.start + p.len;
            if (ps >= e) {
                p.start = ps + delta;
            } else if (ps <= a) {
                if (pe <= a) {
                } else if (pe < e) {
                    p.len = a - ps;
                } else {
                    p.len = p.len + delta;
                }
            } else if (pe < e) {
                p.start = a;
                p.len = 0;
            } else {
                p.start = a + b.size();
                p.len = pe - e;
            }
        });
        m.set->bytes.replace(a, m.len, b);
        m.len = b.size();
    }
    bool has_members(const Slot & m) {
        bool any = false;
        each_other(m, [&](Slot &) { any = true; });
        return any;
    }
    void model_append(Slot & m, const std::string & b) {
        if (!has_members(m)) {
            alone(m, m.text() + b);
            return;
        }
        size_t at = m.set->bytes.size();
        m.set->bytes += m.text() + b;
        m.start = at;
        m.len += b.size();
    }

    // Unrelated texts made, kept and dropped, and heaps collected, between the steps.
    void noise() {
        if (!noisy) return;
        size_t what = noise_rng.below(10);
        if (what < 6) {
            std::string t(1 + noise_rng.below(30), static_cast<char>('A' + noise_rng.below(26)));
            if (unrelated.size() == UNRELATED) unrelated.erase(unrelated.begin() + noise_rng.below(UNRELATED));
            unrelated.emplace_back(std::make_unique<string_res>(t.data(), t.size()), t);
        } else if (what < 8) {
            if (!unrelated.empty()) unrelated.erase(unrelated.begin() + noise_rng.below(unrelated.size()));
        } else {
            Slot & s = slots[noise_rng.below(SLOTS)];
            if (s.v) qel::DEBUG_string_collect(s.v->Handle.ulink, 0);
        }
    }

    bool check() {
        auto fail = [&](const char * what, const std::string & got, const std::string & want) {
            ADD_FAILURE() << name << " (" << mode << (noisy ? ", with noise" : "") << "), step " << steps << " ("
                          << op << "): " << what << ": got \"" << got << "\", model \"" << want << "\"";
            failed = true;
            return false;
        };
        for (Slot & s : slots) {
            if (!s.v) continue;
            std::string got(s.v->Handle.s, s.v->Handle.lnth);
            const char * fault = qel::DEBUG_string_res_fault(*s.v);
            if (fault != nullptr || got != s.text())
                return fail(fault != nullptr ? fault : "text differs", got, s.text());
        }
        for (auto & u : unrelated)
            if (std::string(u.first->Handle.s, u.first->Handle.lnth) != u.second)
                return fail("unrelated text changed", std::string(u.first->Handle.s, u.first->Handle.lnth), u.second);
        if (qel::VbyteHeap * h = qel::DEBUG_string_heap())
            if (const char * fault = qel::DEBUG_string_heap_fault(h)) return fail(fault, "", "");
        return true;
    }
    // Each operation runs after the noise, on the library and then on the model, and is
    // checked at once.
    template <typename L, typename M> void step(std::string what, L lib, M model) {
        if (failed) return;
        noise();
        op = std::move(what);
        lib();
        model();
        steps += 1;
        check();
    }

public:
    std::string name;
    bool failed = false;

    Sequence(std::string n, const char * m, bool noise, unsigned long seed)
        : noise_rng{seed * 31 + 7}, noisy(noise), mode(m), name(std::move(n)) {}
    Slot & operator[](size_t i) { return slots[i]; }

    template <typename... A> void make(Slot & f, const char * what, const std::string & t, A... arg) {
        step(what, [&] { f.v = std::make_unique<string_res>(arg...); }, [&] { alone(f, t); });
    }
    void make(Slot & f, const std::string & t) { make(f, "from bytes", t, t.data(), t.size()); }
    void make_default(Slot & f) { make(f, "default", ""); }
    void make_char(Slot & f, char c) { make(f, "from char", std::string(1, c), c); }
    void make_long(Slot & f, long n) { make(f, "from long", std::to_string(n), n); }
    // A shared substring (a member of m's set) or a copy of m's bytes from st, l long.
    void take(Slot & f, Slot & m, bool share, size_t st, size_t l) {
        step((share ? "share " : "copy ") + std::to_string(st) + "," + std::to_string(l),
             [&] { f.v = std::make_unique<string_res>(*m.v, share ? qel::SHARE_EDITS : qel::COPY_VALUE, st, l); },
             [&] {
                 if (!share) return alone(f, m.text().substr(st, l));
                 f.set = m.set;
                 f.start = m.start + st;
                 f.len = l;
             });
    }
    void assign(Slot & m, const std::string & t) {
        step("assign \"" + t + "\"", [&] { qel::assign(*m.v, t.data(), t.size()); }, [&] { model_edit(m, t); });
    }
    void assign(Slot & m, Slot & q) {
        std::string t = q.text();
        step("assign value", [&] { *m.v = *q.v; }, [&] { model_edit(m, t); });
    }
    void assign(Slot & m, Slot & q, size_t maxlen) {
        std::string t = q.text().substr(0, maxlen);
        step("assign maxlen " + std::to_string(maxlen), [&] { qel::assign(*m.v, *q.v, maxlen); },
             [&] { model_edit(m, t); });
    }
    // The counted append: n bytes of t.
    void append(Slot & m, const std::string & t, size_t n) {
        step("append " + std::to_string(n) + " of \"" + t + "\"", [&] { qel::append(*m.v, t.data(), n); },
             [&] { model_append(m, t.substr(0, n)); });
    }
    // += of a C string, which stops at its first NUL.
    void append(Slot & m, const std::string & t) {
        step("+= \"" + t + "\"", [&] { *m.v += t.c_str(); }, [&] { model_append(m, t.substr(0, t.find('\0'))); });
    }
    void append(Slot & m, Slot & q) {
        std::string t = q.text();
        step(&q == &m ? "+= itself" : "+= value", [&] { *m.v += *q.v; }, [&] { model_append(m, t); });
    }
    void append(Slot & m, Slot & q, size_t maxlen) {
        std::string t = q.text().substr(0, maxlen);
        step("append value maxlen " + std::to_string(maxlen), [&] { qel::append(*m.v, *q.v, maxlen); },
             [&] { model_append(m, t); });
    }
    // The old text is copied aside, the value edited to the empty text, then the copy appended
    // factor times.
    void repeat(Slot & m, unsigned long factor) {
        std::string t = m.text();
        step("*= " + std::to_string(factor), [&] { *m.v *= factor; },
             [&] {
                 model_edit(m, "");
                 for (unsigned long i = 0; i < factor; i += 1) model_append(m, t);
             });
    }
    // Through a one-character member that lives for the step.
    void assign_at(Slot & m, size_t i, char c) {
        step("assignAt " + std::to_string(i), [&] { qel::assignAt(*m.v, i, c); },
             [&] {
                 Slot at;
                 at.set = m.set;
                 at.start = m.start + i;
                 at.len = 1;
                 temps.push_back(&at);
                 model_edit(at, std::string(1, c));
                 temps.pop_back();
             });
    }
    void destroy(Slot & m) {
        step("destroy", [&] { m.v.reset(); }, [&] { m.set.reset(); });
    }
    void collect(Slot & m) {
        step("collect", [&] { qel::DEBUG_string_collect(m.v->Handle.ulink, 0); }, [] {});
    }
    // Values are destroyed before the context that holds their heap.
    void clear() {
        for (Slot & s : slots) s.v.reset();
        unrelated.clear();
    }
};

// ---- random sequences ------------------------------------------------------------------------

std::string random_text(Rng & rng) {
    size_t n = rng.chance(8) ? 50 + rng.below(200) : rng.below(12);
    std::string t;
    for (size_t i = 0; i < n; i += 1) t += rng.chance(3) ? '\0' : static_cast<char>('a' + rng.below(26));
    return t;
}
Slot * pick(Sequence & q, Rng & rng, bool live) {
    size_t n = rng.below(SLOTS);
    for (size_t i = 0; i < SLOTS; i += 1) {
        Slot & s = q[(n + i) % SLOTS];
        if (static_cast<bool>(s.v) == live) return &s;
    }
    return nullptr;
}

void random_step(Sequence & q, Rng & rng) {
    Slot * m = pick(q, rng, true);
    Slot * f = pick(q, rng, false);
    size_t what = rng.below(19);
    if (m == nullptr) what = 0;
    switch (what) {
    case 0:
    case 1:
        if (f == nullptr) break;
        switch (rng.below(4)) {
        case 0: q.make_default(*f); break;
        case 1: q.make(*f, random_text(rng)); break;
        case 2: q.make_char(*f, static_cast<char>('A' + rng.below(26))); break;
        default: q.make_long(*f, static_cast<long>(rng.next() % 200000) - 100000); break;
        }
        break;
    case 2:
    case 3: {
        if (f == nullptr) break;
        size_t st = rng.below(m->len + 1), l = rng.below(m->len - st + 1);
        q.take(*f, *m, rng.chance(60), st, l);
        break;
    }
    case 4:
    case 5: q.assign(*m, random_text(rng)); break;
    case 6: q.assign(*m, *pick(q, rng, true)); break;
    case 7: {
        Slot * s = pick(q, rng, true);
        q.assign(*m, *s, rng.below(s->len + 2));
        break;
    }
    case 8: {
        std::string t = random_text(rng);
        if (m->len + t.size() <= MAXLEN) q.append(*m, t, rng.below(t.size() + 1));
        break;
    }
    case 9: {
        std::string t = random_text(rng);
        if (m->len + t.size() <= MAXLEN) q.append(*m, t);
        break;
    }
    case 10:
    case 11: {
        Slot * s = pick(q, rng, true);
        if (m->len + s->len <= MAXLEN) q.append(*m, *s);
        break;
    }
    case 12: {
        Slot * s = pick(q, rng, true);
        if (m->len + s->len <= MAXLEN) q.append(*m, *s, rng.below(s->len + 2));
        break;
    }
    case 13:
    case 14: {
        unsigned long factor = rng.below(4);
        if (m->len * factor <= MAXLEN) q.repeat(*m, factor);
        break;
    }
    case 15:
        if (m->len != 0) q.assign_at(*m, rng.below(m->len), static_cast<char>('0' + rng.below(10)));
        break;
    case 16:
    case 17: q.destroy(*m); break;
    default: q.collect(*m); break;
    }
}

struct Mode {
    qel::StringSharectx_Mode mode;
    const char * name;
    bool noise;
};
constexpr Mode MODES[] = {{qel::NEW_SHARING, "shared", false},
                          {qel::NEW_SHARING, "shared", true},
                          {qel::NO_SHARING, "no sharing", false},
                          {qel::NO_SHARING, "no sharing", true}};

constexpr unsigned long SEED_BASE = 20261226;

TEST(StringModel, RandomSequences) {
    const char * one = getenv("QEL_STRING_SEED");
    const char * count = getenv("QEL_STRING_SEQUENCES");
    unsigned long first = one != nullptr ? strtoul(one, nullptr, 10) : SEED_BASE;
    unsigned long n = count != nullptr ? strtoul(count, nullptr, 10) : one != nullptr ? 1 : 300;
    static const double thresholds[] = {0.9, 0.5, 1.0};
    for (const Mode & mode : MODES) {
        for (unsigned long seed = first; seed < first + n; seed += 1) {
            qel::TUNING_set_string_heap_liveness_threshold(thresholds[seed % 3]);
            bool failed;
            {
                qel::string_sharectx ctx(mode.mode);
                Sequence q("seed " + std::to_string(seed), mode.name, mode.noise, seed);
                Rng rng{seed};
                for (int i = 0; i < 150 && !q.failed; i += 1) random_step(q, rng);
                failed = q.failed;
                q.clear();
            }
            qel::TUNING_set_string_heap_liveness_threshold(0.9);
            if (failed) break;
        }
    }
}

// ---- fixed sequences with known results ------------------------------------------------------

// A script is a list of steps separated by "; ", each on numbered slots:
//   0="abc"  from bytes     0=()  default     1=0(st,l)  a shared substring   1=0[st,l]  a copy
//   0:="x"  assign bytes    0:=1  assign a value
//   0+="x"  += of a C string    0+="xyz",1  the counted append of 1 byte    0+=1  += of a value
//   0+=1,2  append of at most 2 bytes of a value      0*=3  repetition      0@2=c  assignAt
void run_script(Sequence & q, const char * script) {
    const char * p = script;
    auto number = [&] { return static_cast<size_t>(strtoul(p, const_cast<char **>(&p), 10)); };
    auto quoted = [&] {
        const char * end = strchr(p + 1, '"');
        std::string t(p + 1, end);
        p = end + 1;
        return t;
    };
    auto counted = [&](size_t & n) {
        if (*p != ',') return false;
        p += 1;
        n = number();
        return true;
    };
    while (*p != '\0' && !q.failed) {
        Slot & m = q[number()];
        size_t n = 0;
        if (strncmp(p, "=()", 3) == 0) {
            p += 3;
            q.make_default(m);
        } else if (strncmp(p, "=\"", 2) == 0) {
            p += 1;
            q.make(m, quoted());
        } else if (*p == '=') {
            p += 1;
            Slot & src = q[number()];
            bool share = *p == '(';
            p += 1;
            size_t st = number();
            p += 1;
            size_t l = number();
            p += 1;
            q.take(m, src, share, st, l);
        } else if (strncmp(p, ":=", 2) == 0) {
            p += 2;
            if (*p == '"') q.assign(m, quoted());
            else q.assign(m, q[number()]);
        } else if (strncmp(p, "+=", 2) == 0) {
            p += 2;
            if (*p == '"') {
                std::string t = quoted();
                if (counted(n)) q.append(m, t, n);
                else q.append(m, t);
            } else {
                Slot & src = q[number()];
                if (counted(n)) q.append(m, src, n);
                else q.append(m, src);
            }
        } else if (strncmp(p, "*=", 2) == 0) {
            p += 2;
            q.repeat(m, number());
        } else {
            p += 1;                 // @
            size_t i = number();
            q.assign_at(m, i, p[1]);
            p += 2;
        }
        while (*p == ';' || *p == ' ') p += 1;
    }
}

struct Script {
    const char * name;
    const char * steps;
    std::vector<std::pair<size_t, const char *>> expect;   // slot, text at the end
};

// s = abcdef with members u = bc, v = cd, w = ef, x = de, and the whole
#define SET_ABCDEF "0=\"abcdef\"; 1=0(1,2); 2=0(2,2); 3=0(4,2); 4=0(3,2); 5=0(0,6); "

const Script scripts[] = {
    {"an edit moves, cuts and stretches members", SET_ABCDEF "2:=\"ZZZ\"",
     {{0, "abZZZef"}, {1, "b"}, {2, "ZZZ"}, {3, "ef"}, {4, "e"}, {5, "abZZZef"}}},
    // members that only touch an empty one keep their texts when it is assigned to
    {"an edit of the whole empties the members", SET_ABCDEF "0:=\"XY\"; 3:=\"W\"; 1:=\"U\"; 4:=\"V\"",
     {{0, "XY"}, {1, "U"}, {2, ""}, {3, "W"}, {4, "V"}, {5, "XY"}}},
    {"an empty member of an empty value assigned to", "0=(); 1=0(0,0); 0:=\"abc\"; 1:=\"Q\"",
     {{0, "abc"}, {1, "Q"}}},
    {"a copy keeps the old text", "0=\"hello\"; 1=0[0,5]; 0:=\"X\"; 0:=1", {{0, "hello"}, {1, "hello"}}},
    {"edits of a full ten-byte text", "0=\"abcdefghij\"; 1=0(2,3); 1:=\"xyz\"; 1:=\"xyzw\"",
     {{0, "abxyzwfghij"}, {1, "xyzw"}}},
    {"character assignment through a view", "0=\"abcd\"; 1=0(1,2); 1@1=X", {{0, "abXd"}, {1, "bX"}}},
    {"appending the bytes that follow a member leaves the others", "0=\"abcd\"; 1=0(0,2); 2=0(2,2); 1+=2",
     {{0, "abcd"}, {1, "abcd"}, {2, "cd"}}},
    {"appending to a view leaves its source", "0=\"abcdef\"; 1=0(1,2); 1+=\"x\"; 0:=\"Q\"",
     {{0, "Q"}, {1, "bcx"}}},
    // only the edit to the empty text that starts a repetition reaches the other members
    {"a repeated view", "0=\"aabXYbY\"; 1=0(5,1); 1*=3", {{0, "aabXYY"}, {1, "bbb"}}},
    {"appends to a value and to its whole view", "0=\"XbY\"; 1=0(0,3); 0+=0; 1+=\"bbY\",1",
     {{0, "XbYXbY"}, {1, "XbYb"}}},
    {"a value appended to leaves its view inside", "0=\"abc\"; 1=0(1,1); 0+=\"x\"; 1:=\"Q\"",
     {{0, "abcx"}, {1, "Q"}}},
    {"an empty member at the old end stays there", "0=\"abc\"; 1=0(3,0); 0+=\"x\"; 1:=\"E\"",
     {{0, "abcx"}, {1, "E"}}},
    {"a whole view of a value appended to", "0=\"abc\"; 1=0(0,3); 0+=\"x\"; 1:=\"Z\"; 1+=0",
     {{0, "abcx"}, {1, "Zabcx"}}},
    {"an empty value with a member", "0=(); 1=0(0,0); 0+=\"ab\"; 0+=\"\"; 0*=2", {{0, "abab"}, {1, ""}}},
    // appending no bytes moves the value like any other append
    {"appends of nothing leave the whole views", "0=\"abc\"; 1=0(0,3); 0+=\"\"; 0:=\"Q\"; 2=0(0,1); 0+=\"xyz\",0; 0:=\"R\"",
     {{0, "R"}, {1, "abc"}, {2, "Q"}}},
    {"repetition", "0=\"ab\"; 0*=3; 1=\"ab\"; 1*=0", {{0, "ababab"}, {1, ""}}},
    // the empty text repeated still appends (nothing) once, so the member moves out of its value
    {"an empty member repeated", "0=\"nay\"; 1=0(2,0); 1*=2; 1:=\"jpa\"", {{0, "nay"}, {1, "jpa"}}},
    {"a value appended to itself, then its view", "0=\"ab\"; 1=0(0,1); 0+=0; 1:=\"Z\"; 1+=0,3",
     {{0, "abab"}, {1, "Zaba"}}},
};

TEST(StringModel, KnownSequences) {
    for (const Mode & mode : MODES) {
        for (const Script & s : scripts) {
            qel::string_sharectx ctx(mode.mode);
            Sequence q(s.name, mode.name, mode.noise, 1);
            run_script(q, s.steps);
            for (auto & [slot, want] : s.expect) {
                if (q.failed) break;
                EXPECT_EQ(q[slot].v ? std::string(q[slot].v->Handle.s, q[slot].v->Handle.lnth) : "(none)", want)
                    << s.name << " (" << mode.name << (mode.noise ? ", with noise" : "") << "), slot " << slot;
            }
            q.clear();
        }
    }
}

} // namespace
