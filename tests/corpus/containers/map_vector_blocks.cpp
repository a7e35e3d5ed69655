// A map's mapped value that holds blocks of its own: each vector's storage is held by its element,
// in a new element and in one the map had already, and a long key's characters are the key's.
// listing: allocate block …: … bytes, room for 1 int, held by scores["ann"]
// listing: allocate block …: … bytes, room for … int, held by scores["ann"]
// listing: free block …: … bytes, held by scores["ann"]
// listing: allocate block …: … bytes, room for 1 int, held by scores["bartholomew the younger, esq."]
// listing: allocate block …: … bytes, for the characters of scores["bartholomew the younger, esq."]
#include <iostream>
#include <map>
#include <string>
#include <vector>

int main()
{
    std::map<std::string, std::vector<int>> scores;
    scores["ann"].push_back(90);
    scores["bartholomew the younger, esq."].push_back(75);
    scores["ann"].push_back(85);
    for (const auto& entry : scores) {
        std::cout << entry.first << ':';
        for (int s : entry.second) {
            std::cout << ' ' << s;
        }
        std::cout << '\n';
    }
    scores.erase("ann");
    std::cout << scores.size() << '\n';
    return 0;
}
