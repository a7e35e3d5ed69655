// A function of the program's mallocs a scratch block, frees it and mallocs the block it returns,
// which the C library gives at the scratch block's address: the scratch block is the function's
// own, not held by the pointer that holds the second one's address when the step ends.
// listing: allocate block 1: 16 bytes, make's own, by malloc
// listing: free block 1: 16 bytes, make's own, by malloc
// listing: allocate block 2: 16 bytes, held by q, by malloc
#include <cstdlib>
#include <cstring>
#include <iostream>

char* make()
{
    char* scratch = static_cast<char*>(std::malloc(16));
    std::free(scratch);
    char* kept = static_cast<char*>(std::malloc(16));
    std::strcpy(kept, "kept");
    return kept;
}

int main()
{
    char* q = make();
    std::cout << q << std::endl;
    std::free(q);
    return 0;
}
