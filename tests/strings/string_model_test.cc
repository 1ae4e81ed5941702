// Random sequences of string_res operations against a plain model, in a shared heap and under
// NO_SHARING.  The model keeps one text per share set and each member as a start and a length in
// it; an edit replaces the member's range and moves the other members by the same rules as the
// library.  After every step each live value's text must equal the model's and the heap and
// share-set checks must hold.
//   QEL_STRING_SEED=n runs the one sequence n (both modes); QEL_STRING_SEQUENCES=k runs k seeds
//   from n (or from the fixed base) instead of the default count.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <memory>
#include <string>
#include <vector>
#include "qel.hh"

namespace {
using qel::string_res;

// An xorshift generator, so a seed replays the same steps. Each draw shifts the ones after it:
// adding or dropping a draw anywhere gives a seed another sequence. A state of zero would stay
// zero, and the constant added here keeps seed 0 from starting there.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull) {}
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // An empty range gives 0 without drawing a number, so the generator does not advance.
    size_t below(size_t n) { return n == 0 ? 0 : next() % n; }
    bool chance(unsigned percent) { return below(100) < percent; }
};

// Members hold it through a shared_ptr, and the identity of that pointer is what makes two slots
// members of one share set; equal texts in two sets stay independent.
struct ModelSet {
    std::string text;
};

// A null v marks a free slot. text() goes through set, so it may be called only on a slot that has
// one.
struct Slot {
    std::unique_ptr<string_res> v;
    std::shared_ptr<ModelSet> set;
    size_t start = 0, len = 0;
    std::string text() const { return set->text.substr(start, len); }
};

constexpr size_t SLOTS = 20;
constexpr size_t MAXLEN = 400;      // repetitions and appends stop growing a value past this

class Sequence {
    Rng rng;
    // The vector is never resized, so the Slot pointers that live() and free_slot() return stay
    // valid through a step.
    std::vector<Slot> slots{SLOTS};
    std::vector<Slot *> temps;      // members that live for one operation only
    std::string op;                 // the current step, for the failure report

    std::string random_text() {
        // Usually 0 to 11 bytes, in 8 of 100 draws 50 to 249. Some bytes are NUL, so a text has to
        // be carried by its length throughout.
        size_t n = rng.chance(8) ? 50 + rng.below(200) : rng.below(12);
        std::string t;
        for (size_t i = 0; i < n; i += 1) t += rng.chance(3) ? '\0' : static_cast<char>('a' + rng.below(26));
        return t;
    }
    // Starts at a random slot and goes round once, so null means that no slot holds a value. A
    // second call in the same step may return the same slot, which is how a value comes to be
    // assigned or appended to itself.
    Slot * live() {
        size_t n = rng.below(SLOTS);
        for (size_t i = 0; i < SLOTS; i += 1) {
            Slot & s = slots[(n + i) % SLOTS];
            if (s.v) return &s;
        }
        return nullptr;
    }
    Slot * free_slot() {
        size_t n = rng.below(SLOTS);
        for (size_t i = 0; i < SLOTS; i += 1) {
            Slot & s = slots[(n + i) % SLOTS];
            if (!s.v) return &s;
        }
        return nullptr;
    }
    // Gives the slot a set of its own. The old set lives on for as long as other members point to
    // it.
    void alone(Slot & s, const std::string & t) {
        s.set = std::make_shared<ModelSet>();
        s.set->text = t;
        s.start = 0;
        s.len = t.size();
    }

    // The edit of member m to the bytes b, as the library propagates it through the set.
    void model_edit(Slot & m, const std::string & b) {
        // The edited range is [a, e). The bounds are taken before anything changes, because the
        // moves below compare the old positions with them.
        size_t a = m.start, e = m.start + m.len;
        long delta = static_cast<long>(b.size()) - static_cast<long>(m.len);
        auto move = [&](Slot & p) {
            if (&p == &m || p.set != m.set) return;
            size_t ps = p.start, pe = p.start + p.len;
            if (ps >= e) {
                // A member that starts at e or later shifts. With an empty m, a equals e, so a
                // member starting at that very point lands behind the inserted text. A negative
                // delta wraps in size_t and still gives the right sum.
                p.start = ps + delta;
            } else if (ps <= a) {
                if (pe <= a) {
                } else if (pe < e) {
                    // The member starts at or before a and ends inside the range, so it loses its
                    // overlap. In abcdef, editing [2,4) cuts the member [1,3) to "b".
                    p.len = a - ps;
                } else {
                    // The member covers the whole range, so it takes in the new text: with "ZZZ"
                    // put over [2,4), a member [0,6) becomes [0,7).
                    p.len = p.len + delta;
                }
            } else if (pe < e) {
                // It lay inside the range and ended before e: all its bytes are gone, and it stays
                // as an empty member at the edit's start.
                p.start = a;
                p.len = 0;
            } else {
                // It began inside the range and reached e or beyond, so it keeps its tail behind
                // the new text. With "ZZZ" over [2,4), the member [3,5) becomes [5,6). One ending
                // exactly at e becomes empty there, not at a.
                p.start = a + b.size();
                p.len = pe - e;
            }
        };
        for (Slot & p : slots)
            if (p.v) move(p);
        for (Slot * p : temps) move(*p);
        // The text and m's own length change last, once the other members have been moved by the
        // old bounds.
        m.set->text.replace(a, m.len, b);
        m.len = b.size();
    }
    bool has_members(const Slot & m) {
        for (Slot & p : slots)
            if (p.v && &p != &m && p.set == m.set) return true;
        return false;
    }
    void model_append(Slot & m, const std::string & b) {
        // With no other member in the set there is no one to move, so the joined text simply
        // becomes a new set.
        if (!has_members(m)) {
            alone(m, m.text() + b);
            return;
        }
        // An empty m must be edited directly. The insertion below would treat it as a member that
        // starts at the insertion point and push it behind the new bytes, and the added length
        // would then cover the wrong range.
        if (m.len == 0) {
            model_edit(m, b);
            return;
        }
        // The append is an edit of an empty member at m's end. By the rules in model_edit, m and
        // other members that end there keep their ranges, those that reach past it stretch, and
        // those that start there move behind. m alone is then lengthened by hand.
        Slot at;
        at.set = m.set;
        at.start = m.start + m.len;
        temps.push_back(&at);
        model_edit(at, b);
        temps.pop_back();
        m.len += b.size();
    }

    void step() {
        Slot * m = live();
        Slot * f = free_slot();
        int what = static_cast<int>(rng.below(16));
        // With nothing live, the step can only create a value.
        if (m == nullptr) what = 0;
        switch (what) {
        case 0:
        case 1:
            if (f == nullptr) break;
            switch (rng.below(4)) {
            case 0: {
                op = "default";
                f->v = std::make_unique<string_res>();
                alone(*f, "");
                break;
            }
            case 1: {
                std::string t = random_text();
                op = "from bytes";
                f->v = std::make_unique<string_res>(t.data(), t.size());
                alone(*f, t);
                break;
            }
            case 2: {
                char c = static_cast<char>('A' + rng.below(26));
                op = "from char";
                f->v = std::make_unique<string_res>(c);
                alone(*f, std::string(1, c));
                break;
            }
            default: {
                long n = static_cast<long>(rng.next() % 200000) - 100000;
                op = "from long";
                f->v = std::make_unique<string_res>(n);
                alone(*f, std::to_string(n));
                break;
            }
            }
            break;
        case 2:
        case 3: {       // a copy or a shared substring of m
            if (f == nullptr) break;
            // Both bounds are inclusive, so empty substrings, also at the very end, and the full
            // span all occur.
            size_t st = rng.below(m->len + 1), l = rng.below(m->len - st + 1);
            bool share = rng.chance(50);
            op = share ? "share " : "copy ";
            op += std::to_string(st) + "," + std::to_string(l);
            f->v = std::make_unique<string_res>(*m->v, share ? qel::SHARE_EDITS : qel::COPY_VALUE, st, l);
            if (share) {
                f->set = m->set;
                f->start = m->start + st;
                f->len = l;
            } else {
                alone(*f, m->text().substr(st, l));
            }
            break;
        }
        case 4:
        case 5: {
            std::string t = random_text();
            op = "assign bytes";
            qel::assign(*m->v, t.data(), t.size());
            model_edit(*m, t);
            break;
        }
        case 6: {
            Slot * q = live();
            op = "assign value";
            // The text is copied first, since q may be m itself or a member of its set that the
            // edit cuts or empties.
            std::string t = q->text();
            *m->v = *q->v;
            model_edit(*m, t);
            break;
        }
        case 7: {
            Slot * q = live();
            // Runs up to one more than q's length, so a limit beyond the text is tried too; substr
            // clamps it in the model.
            size_t maxlen = rng.below(q->len + 2);
            op = "assign maxlen";
            std::string t = q->text().substr(0, maxlen);
            qel::assign(*m->v, *q->v, maxlen);
            model_edit(*m, t);
            break;
        }
        case 8: {
            if (m->len > MAXLEN) break;
            std::string t = random_text();
            op = "append bytes";
            qel::append(*m->v, t.data(), t.size());
            model_append(*m, t);
            break;
        }
        case 9: {
            Slot * q = live();
            if (m->len + q->len > MAXLEN) break;
            op = q == m ? "append itself" : "append value";
            std::string t = q->text();
            *m->v += *q->v;
            model_append(*m, t);
            break;
        }
        case 10: {
            unsigned long factor = rng.below(4);
            if (m->len * factor > MAXLEN) break;
            op = "repeat " + std::to_string(factor);
            std::string t = m->text();
            if (getenv("QEL_STRING_DUMP")) {
                for (Slot & p : slots)
                    if (p.v) fprintf(stderr, "slot %zu set %p [%zu,%zu) of %zu%s\n", &p - slots.data(), (void *)p.set.get(), p.start, p.start + p.len, p.set->text.size(), &p == m ? " *" : "");
            }
            *m->v *= factor;
            // The repetition is modelled as emptying m and appending the old text factor times.
            // Members inside m therefore collapse even when factor is 1, and a factor of 0 leaves
            // m empty.
            model_edit(*m, "");
            for (unsigned long i = 0; i < factor; i += 1) model_append(*m, t);
            break;
        }
        case 11: {
            if (m->len == 0) break;
            size_t i = rng.below(m->len);
            char c = static_cast<char>('0' + rng.below(10));
            op = "assignAt";
            qel::assignAt(*m->v, i, c);
            // One character is a member of length 1 that gets a text of length 1. The delta is 0
            // and no range changes, but other members over that position see the new character.
            Slot at;
            at.set = m->set;
            at.start = m->start + i;
            at.len = 1;
            temps.push_back(&at);
            model_edit(at, std::string(1, c));
            temps.pop_back();
            break;
        }
        case 12:
        case 13:
            op = "destroy";
            // The set goes with the value: a set kept here would still match in comparisons of
            // p.set.
            m->v.reset();
            m->set.reset();
            break;
        case 14:
            op = "collect";
            // The model is left alone: a collection may move bytes but must change no text.
            qel::DEBUG_string_collect(m->v->Handle.ulink, 0);
            break;
        default: {      // an unrelated text made and dropped: moves the heap's end
            std::string t = random_text();
            op = "unrelated";
            string_res tmp(t.data(), t.size());
            break;
        }
        }
    }

    bool check(uint64_t seed, int n, const char * mode) {
        for (Slot & s : slots) {
            if (!s.v) continue;
            // Taken by length, so embedded NULs are compared as well.
            std::string got(s.v->Handle.s, s.v->Handle.lnth);
            const char * fault = qel::DEBUG_string_res_fault(*s.v);
            if (fault != nullptr || got != s.text()) {
                ADD_FAILURE() << "seed " << seed << " (" << mode << "), step " << n << " (" << op << "): "
                              << (fault != nullptr ? fault : "text differs") << ": got \"" << got
                              << "\", model \"" << s.text() << "\"";
                return false;
            }
        }
        if (qel::VbyteHeap * h = qel::DEBUG_string_heap()) {
            if (const char * fault = qel::DEBUG_string_heap_fault(h)) {
                ADD_FAILURE() << "seed " << seed << " (" << mode << "), step " << n << " (" << op << "): " << fault;
                return false;
            }
        }
        return true;
    }

public:
    explicit Sequence(uint64_t seed) : rng(seed) {}
    // The generator was seeded in the constructor; seed and mode are used here only in failure
    // messages. The first failing step ends the sequence, because later steps would only repeat
    // its damage.
    bool run(uint64_t seed, int steps, const char * mode) {
        for (int n = 0; n < steps; n += 1) {
            try {
                step();
            } catch (std::exception & e) {
                ADD_FAILURE() << "seed " << seed << " (" << mode << "), step " << n << " (" << op << "): " << e.what();
                return false;
            }
            if (!check(seed, n, mode)) return false;
        }
        return true;
    }
};

constexpr uint64_t SEED_BASE = 20261226;

void run_all(qel::StringSharectx_Mode mode, const char * name) {
    const char * one = getenv("QEL_STRING_SEED");
    const char * count = getenv("QEL_STRING_SEQUENCES");
    uint64_t first = one != nullptr ? strtoull(one, nullptr, 10) : SEED_BASE;
    uint64_t n = count != nullptr ? strtoull(count, nullptr, 10) : one != nullptr ? 1 : 300;
    static const double thresholds[] = {0.9, 0.5, 1.0};
    for (uint64_t seed = first; seed < first + n; seed += 1) {
        // The threshold follows from the seed, so a seed run alone meets the same one: SEED_BASE
        // leaves remainder 0 and gets 0.9, the next two get 0.5 and 1.0.
        qel::TUNING_set_string_heap_liveness_threshold(thresholds[seed % 3]);
        bool ok;
        {
            // Declared before the sequence, so the values are destroyed while their context still
            // stands.
            qel::string_sharectx ctx(mode);
            Sequence s(seed);
            ok = s.run(seed, 150, name);
        }
        // Put back before the early return, so a failed sequence does not leave its threshold to
        // later tests.
        qel::TUNING_set_string_heap_liveness_threshold(0.9);
        if (!ok) return;
    }
}

TEST(StringModel, SharedHeap) { run_all(qel::NEW_SHARING, "shared"); }
TEST(StringModel, NoSharing) { run_all(qel::NO_SHARING, "no sharing"); }

} // namespace
