// Allocator workloads, one per command: run with the allocator under test preloaded
// (LD_PRELOAD) or with none (glibc). Each run prints one line:
//   <workload> threads <n> seconds <wall time of the work> ops <operations> rss_kib <peak RSS>
// Work is fixed per run (not per second), so a smaller time is a higher throughput.
//
//   pairs              one thread, malloc/free pairs of 16-128 bytes
//   batch              one thread, batches of 1000 blocks of 16-1024 bytes, freed shuffled
//   threads N          N threads sharing nothing, each doing pairs and batches
//   larson N           N lineages of threads: each frees and refills random slots of an array,
//                      then hands the array to a successor thread and ends
//   xmalloc N          N producer threads allocate, N consumer threads free
//   scratch N          N threads first free a block the main thread made, then write
//                      repeatedly into blocks of the same size (passive false sharing)
//   wset               a fixed working set of blocks whose sizes follow an inverse-square
//                      distribution from 16 bytes to 2 MiB (every bucket and the mmap range)
//   large              a working set of 600 KiB - 4 MiB blocks
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <condition_variable>

namespace {

// Keeps the compiler from pairing a malloc with its free and dropping both.
inline void escape(void * p) { asm volatile("" : : "r"(p) : "memory"); }

struct rng {                                // splitmix64: cheap and the same under every allocator
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  size_t range(size_t lo, size_t hi) { return lo + next() % (hi - lo + 1); }   // [lo, hi]
  double unit() { return (next() >> 11) * 0x1.0p-53; }                         // [0, 1)
};

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Runs fn(arg) on a new joinable thread; the start record is the caller's.
struct thread_start {
  void (*fn)(void *);
  void * arg;
};

void * thread_main(void * p) {
  auto * ts = static_cast<thread_start *>(p);
  ts->fn(ts->arg);
  return nullptr;
}

pthread_t spawn(thread_start & ts) {
  pthread_t t;
  if (int e = pthread_create(&t, nullptr, thread_main, &ts)) {
    fprintf(stderr, "pthread_create failed: %s\n", strerror(e));
    std::exit(2);
  }
  return t;
}

// Runs fn(i) on n threads and waits for all of them.
template <typename F> void run_threads(unsigned n, F fn) {
  struct job {
    F * fn;
    unsigned i;
    thread_start ts;
  };
  job jobs[64];
  pthread_t tids[64];
  for (unsigned i = 0; i < n; i += 1) {
    jobs[i] = {&fn, i, {[](void * p) { auto * j = static_cast<job *>(p); (*j->fn)(j->i); }, nullptr}};
    jobs[i].ts.arg = &jobs[i];
    tids[i] = spawn(jobs[i].ts);
  }
  for (unsigned i = 0; i < n; i += 1) pthread_join(tids[i], nullptr);
}

// Touches one byte per page, so that the resident size reflects what the program uses.
inline void touch(void * p, size_t size) {
  auto * c = static_cast<volatile char *>(p);
  for (size_t i = 0; i < size; i += 4096) c[i] = 1;
  if (size) c[size - 1] = 1;
}

// ---- one thread: pairs and batches -------------------------------------------------------------

constexpr unsigned SizeTable = 4096;        // sizes drawn in advance, so the loops draw nothing

uint64_t pairs(uint64_t seed, uint64_t n) {
  rng r{seed};
  unsigned sizes[SizeTable];
  for (auto & s : sizes) s = r.range(16, 128);
  for (uint64_t i = 0; i < n; i += 1) {
    auto * p = static_cast<char *>(malloc(sizes[i % SizeTable]));
    p[0] = char(i);
    escape(p);
    free(p);
  }
  return 2 * n;
}

uint64_t batches(uint64_t seed, unsigned rounds) {
  constexpr unsigned B = 1000;
  rng r{seed};
  unsigned sizes[B], order[B];
  void * blocks[B];
  for (unsigned i = 0; i < B; i += 1) { sizes[i] = r.range(16, 1024); order[i] = i; }
  for (unsigned i = B - 1; i > 0; i -= 1) std::swap(order[i], order[r.next() % (i + 1)]);
  for (unsigned k = 0; k < rounds; k += 1) {
    for (unsigned i = 0; i < B; i += 1) {
      auto * p = static_cast<char *>(malloc(sizes[i]));
      p[0] = char(i);
      blocks[i] = p;
    }
    for (unsigned i = 0; i < B; i += 1) free(blocks[order[i]]);
  }
  return 2ull * B * rounds;
}

constexpr uint64_t PairsOps = 50'000'000;
constexpr unsigned BatchRounds = 15'000;
constexpr uint64_t ThreadPairs = 20'000'000;
constexpr unsigned ThreadRounds = 10'000;

// ---- larson ------------------------------------------------------------------------------------

struct lineage {
  void ** slots;
  unsigned nslots;
  unsigned generation;
  uint64_t seed;
  pthread_t predecessor;
  bool has_predecessor;
  thread_start ts;
};

constexpr unsigned LarsonSlots = 1000, LarsonGenerations = 30, LarsonRounds = 400'000;
constexpr size_t LarsonMin = 16, LarsonMax = 256;

std::mutex larson_mutex;
std::condition_variable larson_done;
unsigned larson_running;
lineage larson_lineages[64];
pthread_t larson_last[64];

void larson_thread(void * p) {
  auto * l = static_cast<lineage *>(p);
  if (l->has_predecessor) pthread_join(l->predecessor, nullptr);   // frees its thread record here
  rng r{l->seed + l->generation};
  for (unsigned k = 0; k < LarsonRounds; k += 1) {
    unsigned i = r.next() % l->nslots;
    free(l->slots[i]);
    auto * b = static_cast<char *>(malloc(r.range(LarsonMin, LarsonMax)));
    b[0] = char(k);
    l->slots[i] = b;
  }
  l->generation += 1;
  if (l->generation < LarsonGenerations) {
    l->predecessor = pthread_self();
    l->has_predecessor = true;
    spawn(l->ts);                           // the successor inherits the array and joins us
  } else {                                  // the last of its lineage: the main thread joins it
    std::lock_guard<std::mutex> g(larson_mutex);
    larson_last[l - larson_lineages] = pthread_self();
    larson_running -= 1;
    larson_done.notify_all();
  }
}

uint64_t larson(unsigned n) {
  larson_running = n;
  for (unsigned t = 0; t < n; t += 1) {     // the main thread makes the first blocks
    lineage & l = larson_lineages[t];
    l.nslots = LarsonSlots;
    l.slots = static_cast<void **>(malloc(sizeof(void *) * LarsonSlots));
    l.seed = 1000 * (t + 1);
    rng r{l.seed};
    for (unsigned i = 0; i < LarsonSlots; i += 1) l.slots[i] = malloc(r.range(LarsonMin, LarsonMax));
    l.generation = 0;
    l.has_predecessor = false;
    l.ts = {larson_thread, &l};
  }
  for (unsigned t = 0; t < n; t += 1) spawn(larson_lineages[t].ts);
  {
    std::unique_lock<std::mutex> g(larson_mutex);
    larson_done.wait(g, [] { return larson_running == 0; });
  }
  for (unsigned t = 0; t < n; t += 1) pthread_join(larson_last[t], nullptr);
  for (unsigned t = 0; t < n; t += 1) {
    for (unsigned i = 0; i < LarsonSlots; i += 1) free(larson_lineages[t].slots[i]);
    free(larson_lineages[t].slots);
  }
  return 2ull * n * LarsonGenerations * LarsonRounds;
}

// ---- xmalloc: producers allocate, consumers free ------------------------------------------------

constexpr unsigned XBatch = 256, XQueue = 64, XBatchesPerProducer = 5'000;

struct xqueue {
  std::mutex m;
  std::condition_variable not_empty, not_full;
  void ** ring[XQueue];
  unsigned head = 0, count = 0;
  bool closed = false;
} xq;

void * xbuffers[2 * XQueue + 128][XBatch];   // batch buffers, never from the allocator
std::atomic<unsigned> xfree_buffers_top;
void ** xfree_buffers[2 * XQueue + 128];
std::mutex xbuf_mutex;

void ** take_buffer() {
  std::lock_guard<std::mutex> g(xbuf_mutex);
  return xfree_buffers[--xfree_buffers_top];
}
void give_buffer(void ** b) {
  std::lock_guard<std::mutex> g(xbuf_mutex);
  xfree_buffers[xfree_buffers_top++] = b;
}

uint64_t xmalloc_test(unsigned n) {
  unsigned nbuf = sizeof xbuffers / sizeof xbuffers[0];
  for (unsigned i = 0; i < nbuf; i += 1) xfree_buffers[i] = xbuffers[i];
  xfree_buffers_top = nbuf;
  std::atomic<unsigned> producers_left{n};
  run_threads(2 * n, [&](unsigned i) {
    if (i < n) {                            // producer
      rng r{77 + i};
      unsigned sizes[SizeTable];
      for (auto & s : sizes) s = r.range(16, 512);
      unsigned k = 0;
      for (unsigned b = 0; b < XBatchesPerProducer; b += 1) {
        void ** buf = take_buffer();
        for (unsigned j = 0; j < XBatch; j += 1) {
          auto * p = static_cast<char *>(malloc(sizes[k++ % SizeTable]));
          p[0] = 1;
          buf[j] = p;
        }
        std::unique_lock<std::mutex> g(xq.m);
        xq.not_full.wait(g, [] { return xq.count < XQueue; });
        xq.ring[(xq.head + xq.count++) % XQueue] = buf;
        xq.not_empty.notify_one();
      }
      if (--producers_left == 0) {
        std::lock_guard<std::mutex> g(xq.m);
        xq.closed = true;
        xq.not_empty.notify_all();
      }
    } else {                                // consumer
      for (;;) {
        void ** buf;
        {
          std::unique_lock<std::mutex> g(xq.m);
          xq.not_empty.wait(g, [] { return xq.count > 0 || xq.closed; });
          if (xq.count == 0) return;
          buf = xq.ring[xq.head];
          xq.head = (xq.head + 1) % XQueue;
          xq.count -= 1;
          xq.not_full.notify_one();
        }
        for (unsigned j = 0; j < XBatch; j += 1) free(buf[j]);
        give_buffer(buf);
      }
    }
  });
  return 2ull * n * XBatchesPerProducer * XBatch;
}

// ---- cache-scratch -----------------------------------------------------------------------------

constexpr unsigned ScratchIterations = 20'000, ScratchRepetitions = 2'000, ScratchSize = 8;

uint64_t scratch(unsigned n) {
  void * first[64];
  for (unsigned i = 0; i < n; i += 1) first[i] = malloc(ScratchSize);   // neighbours in memory
  run_threads(n, [&](unsigned t) {
    free(first[t]);
    for (unsigned k = 0; k < ScratchIterations; k += 1) {
      auto * p = static_cast<volatile char *>(malloc(ScratchSize));
      for (unsigned r = 0; r < ScratchRepetitions; r += 1)
        for (unsigned j = 0; j < ScratchSize; j += 1) p[j] = char(p[j] + 1);
      free(const_cast<char *>(p));
    }
  });
  return 2ull * n * ScratchIterations;
}

// ---- working set with inverse-square sizes -----------------------------------------------------

size_t inverse_square(rng & r, double lo, double hi) {
  // Inverse of the distribution function of a density proportional to 1/s^2 on [lo, hi].
  double u = r.unit();
  return size_t(1.0 / (1.0 / lo - u * (1.0 / lo - 1.0 / hi)));
}

uint64_t working_set(size_t nslots, uint64_t steps, double lo, double hi) {
  rng r{4242};
  void ** slots = static_cast<void **>(calloc(nslots, sizeof(void *)));
  size_t * sizes = static_cast<size_t *>(calloc(nslots, sizeof(size_t)));
  auto draw = [&] { return lo == hi ? size_t(lo) : inverse_square(r, lo, hi); };
  for (size_t i = 0; i < nslots; i += 1) {
    sizes[i] = draw();
    slots[i] = malloc(sizes[i]);
    touch(slots[i], sizes[i]);
  }
  for (uint64_t k = 0; k < steps; k += 1) {
    size_t i = r.next() % nslots;
    free(slots[i]);
    sizes[i] = draw();
    slots[i] = malloc(sizes[i]);
    touch(slots[i], sizes[i]);
  }
  for (size_t i = 0; i < nslots; i += 1) free(slots[i]);
  free(slots);
  free(sizes);
  return 2 * (nslots + steps);
}

uint64_t large_blocks(unsigned nslots, unsigned steps) {
  rng r{99};
  void * slots[64];
  for (unsigned i = 0; i < nslots; i += 1) {
    size_t s = r.range(600 << 10, 4 << 20);
    slots[i] = malloc(s);
    touch(slots[i], s);
  }
  for (unsigned k = 0; k < steps; k += 1) {
    unsigned i = r.next() % nslots;
    free(slots[i]);
    size_t s = r.range(600 << 10, 4 << 20);
    slots[i] = malloc(s);
    touch(slots[i], s);
  }
  for (unsigned i = 0; i < nslots; i += 1) free(slots[i]);
  return 2ull * (nslots + steps);
}

int usage() {
  fputs("usage: alloc-workloads pairs|batch|wset|large\n"
        "       alloc-workloads threads|larson|xmalloc|scratch N   (1 <= N <= 32)\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char * argv[]) {
  if (argc < 2) return usage();
  const char * w = argv[1];
  unsigned n = 1;
  bool threaded = !strcmp(w, "threads") || !strcmp(w, "larson") || !strcmp(w, "xmalloc") ||
                  !strcmp(w, "scratch");
  if (threaded) {
    if (argc != 3) return usage();
    n = unsigned(atoi(argv[2]));
    if (n < 1 || n > 32) return usage();
  } else if (argc != 2) {
    return usage();
  }

  // ALLOC_BENCH_DIVISOR=N does 1/N of the work of the one-thread workloads: for counting
  // instructions under valgrind, which runs them some fifty times slower.
  unsigned d = getenv("ALLOC_BENCH_DIVISOR") ? unsigned(atoi(getenv("ALLOC_BENCH_DIVISOR"))) : 1;
  if (d < 1) d = 1;

  double start = now();
  uint64_t ops;
  if (!strcmp(w, "pairs")) ops = pairs(1, PairsOps / d);
  else if (!strcmp(w, "batch")) ops = batches(2, BatchRounds / d);
  else if (!strcmp(w, "threads")) {
    std::atomic<uint64_t> total{0};
    run_threads(n, [&](unsigned t) {
      total += pairs(10 + t, ThreadPairs) + batches(20 + t, ThreadRounds);
    });
    ops = total;
  }
  else if (!strcmp(w, "larson")) ops = larson(n);
  else if (!strcmp(w, "xmalloc")) ops = xmalloc_test(n);
  else if (!strcmp(w, "scratch")) ops = scratch(n);
  else if (!strcmp(w, "wset")) ops = working_set(20'000, 10'000'000 / d, 16, 2 << 20);
  else if (!strcmp(w, "large")) ops = large_blocks(8, 3'000);
  else return usage();
  double seconds = now() - start;

  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  printf("%s threads %u seconds %.4f ops %llu rss_kib %ld\n", w, n, seconds,
         (unsigned long long)ops, ru.ru_maxrss);
  return 0;
}
