// A multimap keeps every value given for a key.
#include <iostream>
#include <map>

int main()
{
    std::multimap<int, char> grades;
    grades.insert({2, 'b'});
    grades.insert({1, 'a'});
    grades.insert({2, 'c'});
    std::cout << "twos: " << grades.count(2) << std::endl;
    grades.erase(grades.begin());
    std::cout << "size " << grades.size() << std::endl;
    return 0;
}
