// A temporary of a type whose objects the trace does not follow (a std::vector<int> made for a
// call) has no event of its own; the block its constructor asks for is still seen, and is that
// temporary's, not the library's own.
// listing: allocate block …: 12 bytes, room for 3 int, for a temporary std::vector<int>
// listing: free block …: 12 bytes, for a temporary std::vector<int>
// listing: allocate block …: … bytes, for the characters of a temporary std::string
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

int count(const std::vector<int>& v)
{
    return static_cast<int>(v.size());
}

std::size_t length(const std::string& s)
{
    return s.size();
}

int main()
{
    std::cout << count(std::vector<int>{1, 2, 3}) << '\n';
    std::cout << length(std::string("a rather long string that is on the heap")) << '\n';
    return 0;
}
