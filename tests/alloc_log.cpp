// A library for LD_PRELOAD that logs every block the program asks for, so tests/alloc_check.py can
// hold the allocations tools/trace lists against a record that gdb had no part in. It appends one
// line per call to the file named by ALLOC_LOG (sizes in decimal, addresses in hexadecimal):
//   new SIZE ADDRESS      new[] SIZE ADDRESS      malloc SIZE ADDRESS      calloc SIZE ADDRESS
//   delete ADDRESS [SIZE] delete[] ADDRESS [SIZE] free ADDRESS             realloc ADDRESS SIZE ADDRESS
//   posix_memalign SIZE ADDRESS (with which libc++abi allocates an exception)
// and "main" as main starts, "end" once it has returned or the program calls exit or _exit. The
// operators take their memory from the C library's own entry points (__libc_malloc and
// __libc_free, which glibc exports), so what they do never reaches the interposed malloc or free,
// and nothing here allocates while it logs.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <new>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

int log_fd = -1;  // opened before main, so the lines of the start-up code are there too

// Set while operator new runs: the memory it asks of malloc for the exception it throws, or that
// a new-handler asks for, is the operator's own doing, not a block of the program's.
[[gnu::tls_model("initial-exec")]] thread_local bool in_operator = false;

// One line of the log, built in a buffer of its own and written with one write(2).
class Line {
public:
    explicit Line(const char* word)
    {
        while (*word != '\0') {
            text_[length_++] = *word++;
        }
    }

    Line& number(std::uintptr_t value, std::uintptr_t base = 10)
    {
        char digits[24];
        std::size_t count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
        text_[length_++] = ' ';
        if (base == 16) {
            text_[length_++] = '0';
            text_[length_++] = 'x';
        }
        while (count > 0) {
            text_[length_++] = digits[--count];
        }
        return *this;
    }

    Line& address(const void* block) { return number(reinterpret_cast<std::uintptr_t>(block), 16); }

    void write()
    {
        text_[length_++] = '\n';
        if (log_fd >= 0 && ::write(log_fd, text_, length_) < 0) {
            log_fd = -1;  // nowhere left to say it; the check finds the log cut short
        }
    }

private:
    char text_[96];
    std::size_t length_ = 0;
};

[[gnu::constructor]] void open_log()
{
    if (const char* path = std::getenv("ALLOC_LOG")) {
        log_fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    }
}

// Marks the time operator new runs, exception thrown included; the mark of an outer call stays.
class InOperator {
public:
    InOperator() : outer_(in_operator) { in_operator = true; }
    ~InOperator() { in_operator = outer_; }
    InOperator(const InOperator&) = delete;
    InOperator& operator=(const InOperator&) = delete;

private:
    bool outer_;
};

void* allocate(const char* word, std::size_t size)
{
    void* block = nullptr;
    {
        const InOperator mark;
        while ((block = __libc_malloc(size == 0 ? 1 : size)) == nullptr) {
            const std::new_handler handler = std::get_new_handler();
            if (handler == nullptr) {
                throw std::bad_alloc();
            }
            handler();
        }
    }
    Line(word).number(size).address(block).write();
    return block;
}

void release(const char* word, void* block)
{
    if (block != nullptr) {
        Line(word).address(block).write();
        __libc_free(block);
    }
}

void release(const char* word, void* block, std::size_t size)
{
    if (block != nullptr) {
        Line(word).address(block).number(size).write();
        __libc_free(block);
    }
}

using Main = int (*)(int, char**, char**);
Main program_main = nullptr;

bool ended = false;  // "end" is written once, however main ends

void mark_end()
{
    if (!ended) {
        ended = true;
        Line("end").write();
    }
}

int logged_main(int argc, char** argv, char** envp)
{
    Line("main").write();
    const int status = program_main(argc, argv, envp);
    mark_end();
    return status;
}

}  // namespace

void* operator new(std::size_t size)
{
    return allocate("new", size);
}

void* operator new[](std::size_t size)
{
    return allocate("new[]", size);
}

void operator delete(void* block) noexcept
{
    release("delete", block);
}

void operator delete[](void* block) noexcept
{
    release("delete[]", block);
}

void operator delete(void* block, std::size_t size) noexcept
{
    release("delete", block, size);
}

void operator delete[](void* block, std::size_t size) noexcept
{
    release("delete[]", block, size);
}

extern "C" {

void* malloc(std::size_t size) noexcept
{
    void* block = __libc_malloc(size);
    if (!in_operator) {
        Line("malloc").number(size).address(block).write();
    }
    return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    void* block = __libc_calloc(count, size);
    if (!in_operator) {
        Line("calloc").number(count * size).address(block).write();
    }
    return block;
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
{
    // As the C library's: a power of two, a multiple of a pointer's size.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *out = block;
    if (!in_operator) {
        Line("posix_memalign").number(size).address(block).write();
    }
    return 0;
}

void* realloc(void* old, std::size_t size) noexcept
{
    void* block = __libc_realloc(old, size);
    if (!in_operator) {
        Line("realloc").address(old).number(size).address(block).write();
    }
    return block;
}

void free(void* block) noexcept
{
    if (!in_operator && block != nullptr) {
        Line("free").address(block).write();
    }
    __libc_free(block);
}

// A program that ends by exit or _exit has main's end there (main's return reaches the C
// library's exit from inside the C library, which is not interposed).
void exit(int status) noexcept
{
    mark_end();
    using Exit = void (*)(int);
    reinterpret_cast<Exit>(dlsym(RTLD_NEXT, "exit"))(status);
    std::abort();
}

void _exit(int status)
{
    mark_end();
    using Exit = void (*)(int);
    reinterpret_cast<Exit>(dlsym(RTLD_NEXT, "_exit"))(status);
    std::abort();
}

// The C library's start-up calls this with main; it gets main wrapped in the two marks instead.
int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(), void (*rtld_fini)(),
                      void* stack_end)
{
    using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
    const auto start = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "__libc_start_main"));
    program_main = main;
    return start(logged_main, argc, argv, init, fini, rtld_fini, stack_end);
}

}  // extern "C"
