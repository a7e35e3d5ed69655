// A hash table keyed by int: its elements are reached by their keys, not by a place in the table.
#include <iostream>
#include <unordered_map>

int main()
{
    std::unordered_map<int, int> seats;
    seats.emplace(71, 33);
    seats.emplace(2, 63);
    seats[40] = 5;
    seats[71] = 34;
    std::cout << seats.size() << " " << seats.at(71) << std::endl;
    return 0;
}
