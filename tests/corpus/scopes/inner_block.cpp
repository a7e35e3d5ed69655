// A vector of an inner block ends at its closing brace; a block the allocator gives again at the
// same address afterwards (keep's second, block 4, where row's was) is another vector's, never the
// ended one's, whose bytes still point there.
// listing: free block 2: … bytes, for row
// listing: free block 4: … bytes, for keep
#include <iostream>
#include <vector>

int main()
{
    std::vector<int> keep{7};
    {
        std::vector<int> row{1, 2};
        std::cout << row.size() << std::endl;
    }
    keep.push_back(8);
    std::cout << keep.size() << std::endl;
    return 0;
}
