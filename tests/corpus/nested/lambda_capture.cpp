// Lambdas of main: one captures a vector by value (its copy's block is held by the lambda), one by
// reference, one an int. g++ gives every closure type one name, struct {...}, which no two of them
// may share what is read of them by.
// listing: allocate block 2: … bytes, room for 3 int, held by copy
// listing: state of values (std::vector<int>): size 3, capacity 3, block 1: [1, 2, 3]
// listing: output line 1: 3 4
// listing: free block 2: … bytes, held by copy
#include <algorithm>
#include <iostream>
#include <vector>

int main()
{
    std::vector<int> values{3, 1, 2};
    auto copy = [values]() { return values.size(); };
    auto sorter = [&values]() { std::sort(values.begin(), values.end()); };
    sorter();
    values.push_back(4);
    std::cout << copy() << ' ' << values.size() << std::endl;
    int limit = 2;
    auto big = std::count_if(values.begin(), values.end(), [limit](int x) { return x > limit; });
    std::cout << big << std::endl;
    return 0;
}
