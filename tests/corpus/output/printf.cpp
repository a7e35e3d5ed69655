// Output through the C library: printf, puts and putchar.
#include <cstdio>
#include <vector>

int main()
{
    std::vector<int> v{1, 2, 3};
    std::printf("size %zu\n", v.size());
    std::puts("done");
    std::putchar('!');
    std::putchar('\n');
    return 0;
}
