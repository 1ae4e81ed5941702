// The C++ side of a benchmark allocates from glibc's allocator, as it would in a program that is
// not linked with libqel: operator new and delete go to glibc's own entry points, which the
// library's malloc does not replace.  (std::ofstream allocates its buffer, {fmt} a buffer for
// long texts; the library's side allocates nothing on these paths.)
#pragma once
#include <stddef.h>
#include <new>

extern "C" {
void * __libc_malloc(size_t);
void * __libc_memalign(size_t, size_t);
void __libc_free(void *);
}

void * operator new(size_t size) {
    if (void * p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void * operator new[](size_t size) { return operator new(size); }
void * operator new(size_t size, std::align_val_t align) {
    if (void * p = __libc_memalign((size_t)align, size ? size : 1)) return p;
    throw std::bad_alloc();
}
void * operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void * p) noexcept { __libc_free(p); }
void operator delete[](void * p) noexcept { __libc_free(p); }
void operator delete(void * p, size_t) noexcept { __libc_free(p); }
void operator delete[](void * p, size_t) noexcept { __libc_free(p); }
void operator delete(void * p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void * p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void * p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void * p, size_t, std::align_val_t) noexcept { __libc_free(p); }
