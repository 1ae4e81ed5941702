// The in-line appends of += (of a character or a C string, to a string or a string_res) against
// the exported operations they stand in for: one random sequence of constructions, views, copies,
// appends and destructions runs twice, each time in a heap of its own, appending once through
// += and once through the exported calls.  After every step the texts, the positions in the heap
// and the heap's state must be the same in both runs.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <memory>
#include <string>
#include <vector>
#include "qel.hh"

namespace {
using qel::string;
using qel::VbyteHeap;

struct Value {
    long offset;                 // from its heap's start
    std::string text;
    int heap_size;               // of its own heap; 0 for the shared one
    bool operator==(const Value &) const = default;
};
struct Snapshot {
    std::vector<Value> values;   // one per slot, empty text and offset -1 for an empty slot
    long used;                   // of the shared heap, when there is one
    int size, compactions, extensions;
    bool operator==(const Snapshot &) const = default;
};

class Sequence {
    unsigned long state;
    bool in_line;
    std::vector<std::unique_ptr<string>> slots{8};

    size_t below(size_t n) { return qel::splitmix64(state) % n; }
    std::string text() {
        std::string t;
        for (size_t n = below(3) == 0 ? below(300) : below(20); n > 0; n -= 1) t += static_cast<char>('a' + below(26));
        return t;
    }
    string * live() { return slots[below(slots.size())].get(); }

    void append(string & s, char c) {
        if (in_line) s += c;
        else qel::_operator_addassign(s, c);
    }
    void append(string & s, const char * cs) {
        if (in_line) s += cs;
        else qel::_operator_addassign(s, cs);
    }
    void append(qel::string_res & s, char c) {
        if (in_line) s += c;
        else qel::append(s, &c, 1);
    }
    void append(qel::string_res & s, const char * cs) {
        if (in_line) s += cs;
        else qel::append(s, cs, strlen(cs));
    }

    void step() {
        std::unique_ptr<string> & slot = slots[below(slots.size())];
        string * other = live();
        switch (below(10)) {
        case 0: {
            std::string t = text();
            slot = std::make_unique<string>(t.data(), t.size());
            break;
        }
        case 1:         // a view of the whole of another value: a member of its share set
            if (other != nullptr) slot = std::make_unique<string>(qel::__postfix_func_share(*other));
            break;
        case 2:
            if (other != nullptr) slot = std::make_unique<string>(*other);
            break;
        case 3:
        case 4:
            if (slot) for (size_t n = below(40); n > 0; n -= 1) append(*slot, static_cast<char>('A' + below(26)));
            break;
        case 5:
            if (slot) append(*slot, text().c_str());
            break;
        case 6:
            if (slot) append(*slot->inner, static_cast<char>('0' + below(10)));
            break;
        case 7:
            if (slot) append(*slot->inner, text().c_str());
            break;
        case 8:
            slot.reset();
            break;
        default: {      // an unrelated text made and dropped: moves the heap's end
            std::string t = text();
            string tmp(t.data(), t.size());
            break;
        }
        }
    }

    Snapshot snapshot() {
        Snapshot s{};
        for (auto & v : slots) {
            if (!v) {
                s.values.push_back({-1, "", 0});
                continue;
            }
            const qel::HandleNode & h = v->inner->Handle;
            s.values.push_back({h.s - h.ulink->StartVbyte, std::string(h.s, h.lnth),
                                v->inner->shareSet_owns_ulink ? h.ulink->CurrSize : 0});
            EXPECT_EQ(qel::DEBUG_string_res_fault(*v->inner), nullptr);
        }
        if (VbyteHeap * heap = qel::DEBUG_string_heap()) {
            s.used = heap->EndVbyte - heap->StartVbyte;
            s.size = heap->CurrSize;
            s.compactions = heap->NoOfCompactions;
            s.extensions = heap->NoOfExtensions;
        }
        return s;
    }

public:
    Sequence(unsigned long seed, bool in_line) : state(seed), in_line(in_line) {}
    std::vector<Snapshot> go(int steps) {
        std::vector<Snapshot> after;
        for (int n = 0; n < steps; n += 1) {
            step();
            after.push_back(snapshot());
        }
        slots.clear();
        return after;
    }
};

TEST(StringAppend, InLineAsExported) {
    for (qel::StringSharectx_Mode mode : {qel::NEW_SHARING, qel::NO_SHARING}) {
        for (unsigned long seed = 1; seed <= 40; seed += 1) {
            std::vector<Snapshot> in_line, exported;
            {
                qel::string_sharectx ctx(mode);
                in_line = Sequence(seed, true).go(400);
            }
            {
                qel::string_sharectx ctx(mode);
                exported = Sequence(seed, false).go(400);
            }
            for (size_t n = 0; n < in_line.size(); n += 1) {
                if (in_line[n] == exported[n]) continue;
                ADD_FAILURE() << "seed " << seed << (mode == qel::NO_SHARING ? " (NO_SHARING)" : "") << ", step " << n;
                break;
            }
        }
    }
}

} // namespace
