// A function that takes a vector by value and returns one, recursively: the caller gives it the
// place of its result before its parameter, so the copy it is given is found one register on. A
// block freed in the step whose address a later block is given is not what holds that address.
// listing: allocate block 2: … bytes, room for 1 int, for the copy of start made for doubled
// listing: allocate block …: … bytes, room for 2 int, for the copy of start made for doubled
// listing: allocate block …: … bytes, room for 2 int, for the copy of the argument (v) made for doubled
// listing: free block …: … bytes, for result
#include <iostream>
#include <vector>

std::vector<int> doubled(std::vector<int> v, int depth)
{
    if (depth == 0) {
        return v;
    }
    v.push_back(static_cast<int>(v.size()));
    return doubled(v, depth - 1);
}

int main()
{
    std::vector<int> start{1};
    std::vector<int> result = doubled(start, 2);
    std::cout << result.size() << std::endl;
    return 0;
}
