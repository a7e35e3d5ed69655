// A vector whose elements are vectors, each with storage of its own.
#include <iostream>
#include <vector>

int main()
{
    std::vector<std::vector<int>> grid{{1, 2}, {3, 4, 5}};
    grid.push_back({6});
    grid[0].push_back(7);
    grid.erase(grid.begin() + 1);
    std::cout << grid.size() << " rows, first has " << grid[0].size() << std::endl;
    return 0;
}
