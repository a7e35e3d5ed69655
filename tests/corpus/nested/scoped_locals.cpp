// A local container of a loop's body is itself, made and ended on each pass, not a part of
// another; before it begins and once it has ended, what its bytes hold is no state of it (nor of
// label's, a string) and names no block.
// listing: construct flags (std::vector<int>), from a value: [0, 0, 0]
// listing: construct grid[0] (std::vector<int>), a copy of flags: [0, 0, 0]
// listing: destroy flags (std::vector<int>): [1, 1, 1]
// listing: free block …: 8 bytes, held by grid[2]
#include <iostream>
#include <string>
#include <vector>

int main()
{
    std::vector<std::vector<int>> grid;
    for (int round = 0; round < 2; ++round) {
        std::vector<int> flags(3, round);
        grid.push_back(flags);
        std::string label(40, static_cast<char>('a' + round));
        std::cout << label << '\n';
    }
    grid.push_back(std::vector<int>{7, 8});
    std::cout << grid.size() << '\n';
    return 0;
}
