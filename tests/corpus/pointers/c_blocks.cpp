// Blocks of the C library's, taken by main itself: each is listed by the function that gave it,
// calloc's apart from malloc's, and freed by free.
// listing: allocate block 1: 12 bytes, held by counts, by calloc
// listing: allocate block 2: 16 bytes, held by name, by malloc
// listing: free block 1: 12 bytes, held by counts, by calloc
// listing: free block 2: 16 bytes, held by name, by malloc
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main()
{
    int* counts = static_cast<int*>(std::calloc(3, sizeof(int)));
    char* name = static_cast<char*>(std::malloc(16));
    std::strcpy(name, "calloc");
    counts[1] = 7;
    std::printf("%s %d %d\n", name, counts[0], counts[1]);
    std::free(counts);
    std::free(name);
    return 0;
}
