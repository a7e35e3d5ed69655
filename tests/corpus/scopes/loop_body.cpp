// A vector declared in a loop's body begins anew each time round and ends at the body's closing
// brace: no state of it is read once its block is left, and the next pass's is its first storage.
// listing: state of row (std::vector<int>): size 1, capacity 1, block … (its first storage): [7]
// listing: state of row (std::vector<int>): size 2, capacity 2, block … (its first storage): [7, 7]
// listing: free block …: … bytes, for sizes
#include <iostream>
#include <vector>

int main()
{
    std::vector<int> sizes;
    for (int i = 1; i <= 2; ++i) {
        std::vector<int> row(i, 7);
        sizes.push_back(static_cast<int>(row.size()));
    }
    sizes.push_back(0);
    std::cout << sizes.size() << std::endl;
    return 0;
}
