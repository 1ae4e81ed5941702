// The byte heap through its probes: sizes, the choice between compaction and extension, private
// heaps, runs of shared texts, the context stack and the per-thread contexts.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "qel.hh"

namespace {
using qel::string_res;
using qel::string_sharectx;
using qel::VbyteHeap;

std::string text(const string_res & s) { return std::string(s.Handle.s, s.Handle.lnth); }
unsigned long used(VbyteHeap * h) { return h->EndVbyte - h->StartVbyte; }
void expect_sound(const string_res & s) {
    const char * fault = qel::DEBUG_string_res_fault(s);
    EXPECT_EQ(fault, nullptr) << fault;
}

// Every test runs in a fresh shared heap of its own.
class Heap : public ::testing::Test {
protected:
    string_sharectx ctx{qel::NEW_SHARING};
    VbyteHeap * heap = qel::DEBUG_string_heap();
    void TearDown() override { qel::TUNING_set_string_heap_liveness_threshold(0.9); }
};

TEST_F(Heap, FreshContextHeap) {
    EXPECT_EQ(heap, ctx.activeHeap);
    EXPECT_EQ(qel::DEBUG_string_bytes_in_heap(heap), 1000u);
    EXPECT_EQ(qel::DEBUG_string_bytes_avail_until_gc(heap), 1000u);
    EXPECT_EQ(qel::DEBUG_string_num_compactions(heap), 0u);
    EXPECT_EQ(qel::DEBUG_string_heap_start(heap), heap->StartVbyte);
}

TEST_F(Heap, LargeRequestExtendsByTheRequest) {
    std::string big(1001, 'x');
    string_res s(big.data(), big.size());
    EXPECT_EQ(qel::DEBUG_string_bytes_in_heap(heap), 2001u);
    EXPECT_EQ(qel::DEBUG_string_num_compactions(heap), 1u);
    EXPECT_EQ(heap->NoOfExtensions, 1);
    EXPECT_EQ(text(s), big);
}

// A full 1000-byte heap (live text plus orphaned bytes) asked for 10 more bytes.
struct Full {
    double liveness;         // the tuning value
    size_t live;
    unsigned long size;      // the heap's size afterwards
    unsigned long usedAfter; // EndVbyte - StartVbyte afterwards
};
TEST_F(Heap, FullHeapCompactsOrExtendsByThreshold) {
    const Full cases[] = {
        {0.9, 950, 2000, 960}, {0.9, 800, 1000, 810},   // free 50 < 100: grows; free 200: compacts
        {1.0, 950, 1000, 960}, {1.0, 990, 1000, 1000},  // grows only when the request does not fit
        {1.0, 995, 2000, 1005},
        {0.5, 400, 1000, 410}, {0.5, 600, 2000, 610},   // grows when less than half would be free
    };
    for (const Full & c : cases) {
        string_sharectx local(qel::NEW_SHARING);
        VbyteHeap * h = qel::DEBUG_string_heap();
        qel::TUNING_set_string_heap_liveness_threshold(c.liveness);
        std::string live(c.live, 'L'), dead(1000 - c.live, 'D');
        string_res keep(live.data(), live.size());
        { string_res gone(dead.data(), dead.size()); }
        ASSERT_EQ(qel::DEBUG_string_bytes_avail_until_gc(h), 0u);
        string_res more("0123456789");
        EXPECT_EQ(qel::DEBUG_string_bytes_in_heap(h), c.size) << c.liveness << " " << c.live;
        EXPECT_EQ(used(h), c.usedAfter) << c.liveness << " " << c.live;
        EXPECT_EQ(qel::DEBUG_string_num_compactions(h), 1u);
        EXPECT_EQ(text(keep), live);
        EXPECT_EQ(text(more), "0123456789");
        expect_sound(keep);
    }
}

TEST_F(Heap, PrivateHeapGrowsByTheRequest) {
    string_sharectx none(qel::NO_SHARING);
    EXPECT_EQ(qel::DEBUG_string_heap(), nullptr);
    string_res s;
    EXPECT_EQ(qel::DEBUG_string_bytes_in_heap(s.Handle.ulink), 10u);
    std::string hundred(100, 'h');
    qel::append(s, hundred.data(), hundred.size());
    EXPECT_EQ(qel::DEBUG_string_bytes_in_heap(s.Handle.ulink), 110u);
    EXPECT_EQ(text(s), hundred);
    expect_sound(s);
}

// An edit that does not fit a private heap replaces its buffer: twice the size, or the whole
// edited text when that is more (a doubled buffer too small for it made the edit collect while the
// handles still pointed into the old one).
TEST_F(Heap, PrivateHeapEditReplacesTheBuffer) {
    string_sharectx none(qel::NO_SHARING);
    const struct {
        const char * to;
        unsigned long size;
    } cases[] = {{"abcdefghijklmno", 20}, {"0123456789abcdefghijklmnopqrstuvwxy", 35}};
    for (auto & c : cases) {
        string_res s("abcdefghij");
        EXPECT_EQ(qel::DEBUG_string_bytes_in_heap(s.Handle.ulink), 10u);
        s = c.to;
        EXPECT_EQ(qel::DEBUG_string_bytes_in_heap(s.Handle.ulink), c.size);
        EXPECT_EQ(s.Handle.ulink->NoOfExtensions, 1);
        EXPECT_EQ(text(s), c.to);
        expect_sound(s);
    }
}

TEST_F(Heap, ViewsOutliveTheirSourceAcrossCompactions) {
    for (bool reversed : {false, true}) {
        auto * s = new string_res("abcdefgh");
        auto * first = new string_res(*s, reversed ? qel::SHARE_EDITS : qel::COPY_VALUE, 5, 3);
        auto * second = new string_res(*s, reversed ? qel::COPY_VALUE : qel::SHARE_EDITS, 1, 3);
        delete s;
        for (int i = 0; i < 3; i += 1) {
            qel::DEBUG_string_collect(heap, 0);
            string_res filler("some unrelated text");
            EXPECT_EQ(text(*first), "fgh");
            EXPECT_EQ(text(*second), "bcd");
            expect_sound(*first);
            expect_sound(*second);
        }
        delete first;
        delete second;
    }
}

TEST_F(Heap, LazyCopyGrownInPlaceKeepsItsLastByte) {
    string_res s("abc");
    string_res c(s, qel::COPY_VALUE);
    EXPECT_EQ(c.Handle.s, s.Handle.s);
    c += 'd';
    EXPECT_EQ(c.Handle.s, s.Handle.s);       // grown in place behind its source
    qel::DEBUG_string_collect(heap, 0);
    EXPECT_EQ(text(s), "abc");
    EXPECT_EQ(text(c), "abcd");
    expect_sound(c);
}

// AmountUsed counts shared bytes once per handle: 2100 lazy copies of 1 MiB pass the int range.
TEST_F(Heap, ManyLazyCopiesOfALargeText) {
    std::string big(1 << 20, 'b');
    string_res s(big.data(), big.size());
    std::vector<string_res *> copies;
    for (int i = 0; i < 2100; i += 1) copies.push_back(new string_res(s, qel::COPY_VALUE));
    qel::DEBUG_string_collect(heap, 1);
    EXPECT_EQ(text(*copies.back()), big);
    expect_sound(s);
    for (string_res * c : copies) delete c;
}

// A default value in a shared heap has a position: the heap's end.  Views and lazy copies of it,
// and of texts around it, keep their texts through collections and edits.
TEST_F(Heap, DefaultValuesHavePositions) {
    string_res a;
    EXPECT_EQ(a.Handle.s, heap->EndVbyte);
    string_res v(a, qel::SHARE_EDITS);
    string_res c(a, qel::COPY_VALUE);
    string_res b("world");
    string_res w(b, qel::SHARE_EDITS, 1, 3);
    qel::DEBUG_string_collect(heap, 0);
    EXPECT_EQ(text(b), "world");
    v = "hello";
    std::string big(2000, 'x');
    string_res grow(big.data(), big.size());     // an extension
    EXPECT_EQ(text(a), "");                  // an empty member stays behind the inserted text
    EXPECT_EQ(a.Handle.s, v.Handle.s + 5);
    EXPECT_EQ(text(v), "hello");
    EXPECT_EQ(text(c), "");
    EXPECT_EQ(text(b), "world");
    w = "OR";
    EXPECT_EQ(text(b), "wORd");
    for (const string_res * s : {&a, &v, &c, &b, &w, &grow}) expect_sound(*s);
}

TEST(Contexts, DestroyedOutOfOrder) {
    string_sharectx * bottom = qel::ambient_string_sharectx;
    EXPECT_EQ(bottom, &qel::default_string_sharectx);
    auto * a = new string_sharectx(qel::NEW_SHARING);
    auto * b = new string_sharectx(qel::NO_SHARING);
    EXPECT_EQ(b->older, a);
    delete a;
    EXPECT_EQ(qel::ambient_string_sharectx, b);
    EXPECT_EQ(b->older, bottom);
    EXPECT_EQ(qel::DEBUG_string_heap(), nullptr);
    delete b;
    EXPECT_EQ(qel::ambient_string_sharectx, bottom);
    EXPECT_EQ(qel::DEBUG_string_heap(), bottom->activeHeap);
}

// Each thread's strings go to its own context's heap, so threads need no lock between them.
TEST(Contexts, EachThreadHasItsOwn) {
    VbyteHeap * mainHeap = qel::DEBUG_string_heap();
    std::vector<std::thread> threads;
    std::vector<int> bad(6, 0);
    for (int t = 0; t < 6; t += 1) {
        threads.emplace_back([t, mainHeap, &bad] {
            if (qel::DEBUG_string_heap() == mainHeap) bad[t] += 1;
            bool pushed = t % 2 == 1;
            string_sharectx * own = pushed ? new string_sharectx(qel::NEW_SHARING) : nullptr;
            for (int round = 0; round < 300; round += 1) {
                std::string expect = "t" + std::to_string(t) + "r" + std::to_string(round);
                string_res s(expect.c_str());
                string_res v(s, qel::SHARE_EDITS, 0, 1);
                v = "T";
                expect[0] = 'T';
                s += "!";
                string_res copy(s, qel::COPY_VALUE);
                copy *= 3;
                if (text(s) != expect + "!" || text(copy) != (expect + "!") + (expect + "!") + (expect + "!") ||
                    qel::DEBUG_string_res_fault(s) != nullptr)
                    bad[t] += 1;
            }
            delete own;
        });
    }
    for (std::thread & th : threads) th.join();
    for (int t = 0; t < 6; t += 1) EXPECT_EQ(bad[t], 0) << "thread " << t;
    EXPECT_EQ(qel::DEBUG_string_heap(), mainHeap);
}

} // namespace
