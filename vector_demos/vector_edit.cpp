// Inserts and erases single elements of a std::vector<int> at chosen positions and at
// positions found with std::find, assigns by index and sorts, listing the vector each time.
#include <algorithm>
#include <iostream>
#include <vector>

// Takes the vector by value: listing works on a copy and never changes the caller's vector.
void print(std::vector<int> v)
{
    std::vector<int>::iterator it = v.begin();
    while (it != v.end()) {
        std::cout << *it++ << "  ";
    }
    std::cout << std::endl;
}

int main()
{
    std::vector<int> v(5);
    print(v);

    std::vector<int>::iterator saved = v.begin();
    std::cout << *saved << std::endl;

    v.insert(v.begin(), 9);
    print(v);

    // Inserting at the front invalidated every iterator into v, saved among them:
    // it must be taken anew before it is read again.
    saved = v.begin();
    std::cout << *saved << std::endl;

    v.erase(v.begin());
    print(v);

    v.insert(v.begin() + 2, 8);
    print(v);
    v.erase(v.begin() + 2);
    print(v);

    v.insert(v.end(), 7);
    print(v);
    v.erase(v.end() - 1);
    print(v);

    v.insert(v.begin() + 3, 6);
    print(v);
    v.erase(std::find(v.begin(), v.end(), 6));
    print(v);

    v.insert(v.begin() + 1, 3);
    v.insert(v.begin() + 5, 3);
    print(v);
    // find returns the first match, so each erase removes the leftmost 3.
    v.erase(std::find(v.begin(), v.end(), 3));
    v.erase(std::find(v.begin(), v.end(), 3));
    print(v);

    v[0] = 23;
    v[1] = 2;
    v[2] = 16;
    v[3] = 45;
    v[4] = 16;
    print(v);

    std::sort(v.begin(), v.end());
    print(v);

    return 0;
}
